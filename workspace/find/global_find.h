// Edit > Global Find: a text or operand searched in the programs of the project, every hit a
// line of the message window, and the small dialog that asks for the search.
#pragma once
#include <QDialog>
#include <functional>
#include <string>

#include "editors/stl_document.h"

class QCheckBox;
class QLineEdit;

namespace core {
class CProject;
}

namespace ws {

struct GlobalFindRequest {
  std::string text;
  bool matchCase = false;
  bool operandsOnly = true;
  bool selectedOnly = true;
};

// The search over the project's modules in list order; each line goes to out. Statement-list
// programs are searched in their source, ladder programs in the letter-code text saved beside
// it; imported modules are passed over. A missing source gives no hits; one that is there and
// cannot be read gives a line with the file and why. Returns the number of hits.
int RunGlobalFind(const core::CProject& project, const GlobalFindRequest& r, const editors::StlOptions& opt,
                  const std::function<void(const std::string&)>& out);

// Dialog 532 "Global Find". Operand searches never match case: the box is then cleared and
// disabled.
class CGlobalFindDlg : public QDialog {
 public:
  explicit CGlobalFindDlg(QWidget* parent, const GlobalFindRequest& start = {});
  GlobalFindRequest Request() const;
  QCheckBox* MatchCase() const { return matchCase_; }
  QCheckBox* OperandsOnly() const { return operandsOnly_; }
  QLineEdit* FindWhat() const { return find_; }

 private:
  void OperandsOnlyChanged();
  QLineEdit* find_;
  QCheckBox* matchCase_;
  QCheckBox* operandsOnly_;
  QCheckBox* selectedOnly_;
};

}  // namespace ws
