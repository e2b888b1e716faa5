// The ZVK Library sheet (8216) with its IO Modules (381) and Drivers (380) pages: thin windows
// over library_pages_model.h.
#pragma once
#include <QDialog>
#include <memory>

#include "library_pages_model.h"

class QTreeWidget;

namespace ws {

class CLibraryPage : public QWidget {
 public:
  CLibraryPage(LibraryPageModel::Kind kind, QWidget* parent);
  LibraryPageModel& Model() { return model_; }
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The width of the page that shows every column of its list whole.
  int WidthForColumns() const;

 private:
  void Show();
  LibraryPageModel model_;
  QTreeWidget* list_ = nullptr;
  bool reportStyle_ = true;
};

class CLibrarySheet : public QDialog {
 public:
  explicit CLibrarySheet(QWidget* parent);
  CLibraryPage* Page(LibraryPageModel::Kind kind) { return kind == LibraryPageModel::kDrivers ? drivers_ : io_; }

 private:
  CLibraryPage* io_ = nullptr;
  CLibraryPage* drivers_ = nullptr;
};

}  // namespace ws
