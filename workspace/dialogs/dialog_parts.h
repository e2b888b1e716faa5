// Small pieces the workspace's dialogs are built from, and the parts the library dialogs (Export
// Module and Import Module) share.
#pragma once
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "export_dialog_model.h"
#include "platui/widgets.h"
#include "platui/ansi.h"

class QComboBox;
class QDialog;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace ws {

inline QString Q(const std::string& s) { return platui::AnsiToQString(s); }

// The widget with its control id.
template <class W>
W* Id(W* w, int id) {
  platui::SetControlId(w, id);
  return w;
}

// OK (id 1) and Cancel (id 2), accepting and rejecting the dialog.
QDialogButtonBox* OkCancel(QDialog* dlg);

// A filter box of a list: its choice goes to the model under the wait cursor (the model reads
// its folder again), then the dialog shows the new rows.
void ConnectRefill(QComboBox* combo, QDialog* dlg, std::function<void(int)> apply, std::function<void()> show);

// The List (id 1044) and Rep (id 1007) buttons of a list: List shows the first column alone and
// no header, Rep every column under its header.
struct ListStyleButtons {
  QPushButton* list = nullptr;
  QPushButton* rep = nullptr;
};
ListStyleButtons MakeListStyleButtons(QWidget* parent);
// Puts the list in the style and lets the buttons switch it.
void ConnectListStyle(QTreeWidget* list, const ListStyleButtons& buttons, bool report);

// The library dialogs' row 0: "Directory:", the folder (a file system path, in its own bytes) and
// its "..." button. A folder may also be typed: Return in the edit lists it (it does not end the
// dialog).
struct LibraryFolderRow {
  QLineEdit* folder = nullptr;
  QPushButton* browse = nullptr;
};
LibraryFolderRow AddLibraryFolderRow(QDialog* dlg, QGridLayout* grid, std::function<void(const std::string&)> choose);
// A folder typed and not yet listed goes to choose; false when there is none. OK and a change of
// the form take it first, so that what was typed is kept.
bool TakeTypedFolder(QLineEdit* folder, const std::function<void(const std::string&)>& choose);
// The form box of a library dialog: a new form goes to apply and refills the list
// (ConnectRefill); a folder typed into Directory and not yet listed is kept and listed.
void ConnectLibraryForm(QComboBox* combo, QDialog* dlg, QLineEdit* folder, std::function<void(int)> apply,
                        std::function<void(const std::string&)> chooseTyped, std::function<void()> show);
// The "..." button: the folder chooser starts at folder(); a chosen folder goes to choose.
void ConnectLibraryBrowse(QPushButton* browse, QDialog* dlg, std::function<std::string()> folder,
                          std::function<void(const std::string&)> choose);
// The List and Rep buttons on row 1 (columns 2 and 3) and the file list on row 2, in List style.
QTreeWidget* AddLibraryFileList(QDialog* dlg, QGridLayout* grid, int dateWidth,
                                QAbstractItemView::SelectionMode selection);
// The file list's rows: the name with its language's image, the date and the size.
void FillLibraryFileList(QTreeWidget* list, const std::vector<LibraryItem>& items);

}  // namespace ws
