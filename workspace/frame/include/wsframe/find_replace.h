// The main frame's one find/replace dialog, shared by all editors: its kind, the last texts
// and options, and the notification that the dialog sends and the frame hands to the active
// view (the view does the search).
#pragma once
#include <QDialog>
#include <functional>
#include <string>

#include "editors/stl_document.h"

class QCheckBox;
class QLineEdit;

namespace ws {

// The dialog's notification ("commdlg_FindReplace").
enum class FindAction { kFindNext, kReplace, kReplaceAll, kTerminate };
struct FindReplaceRequest {
  FindAction action = FindAction::kFindNext;
  std::string findWhat;
  std::string replaceWith;
  editors::FindFlags flags;
};

// A view that answers the notifications forwarded by the frame.
class FindReplaceTarget {
 public:
  virtual ~FindReplaceTarget() = default;
  virtual void OnFindReplace(const FindReplaceRequest& request) = 0;
};

// What the frame keeps between dialogs; no window in here.
class FindReplaceState {
 public:
  enum class Step { kActivate, kCloseOtherThenCreate, kCreate };
  Step PlanShow(bool findOnly) const;
  void Opened(bool findOnly) {
    open_ = true;
    findOnly_ = findOnly;
  }
  // The frame's part of a notification; true when it goes on to the active view.
  bool Notify(const FindReplaceRequest& r);
  // Texts and options the next dialog starts with, and that Find Next repeats.
  void Remember(const FindReplaceRequest& r);

  bool IsOpen() const { return open_; }
  const std::string& LastFind() const { return lastFind_; }
  const std::string& LastReplace() const { return lastReplace_; }
  const editors::FindFlags& Flags() const { return flags_; }

 private:
  bool open_ = false;
  bool findOnly_ = true;
  std::string lastFind_, lastReplace_;
  editors::FindFlags flags_;
};

// The modeless dialog: "Find What:", "Replace With:", match case; the whole-word box and the
// direction are never shown. Controls carry their ids as object names.
class CFindReplaceDialog : public QDialog {
 public:
  using Notify = std::function<void(const FindReplaceRequest&)>;
  CFindReplaceDialog(QWidget* owner, bool findOnly, const FindReplaceState& state, Notify notify);
  ~CFindReplaceDialog() override;
  bool FindOnlyForTesting() const { return findOnly_; }
  // As the buttons do.
  void Press(FindAction action);
  // Cancel, Escape and closing: the owner hears of the end and the dialog goes.
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Terminate();
  bool findOnly_;
  bool terminated_ = false;
  bool down_;
  Notify notify_;
  QLineEdit* find_ = nullptr;
  QLineEdit* replace_ = nullptr;
  QCheckBox* matchCase_ = nullptr;
  QCheckBox* wholeWord_ = nullptr;
};

}  // namespace ws
