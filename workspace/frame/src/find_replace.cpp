/*
 * Runs a modeless Find or Replace dialog that does no searching itself but sends each press to its
 * owner as a FindReplaceRequest through notify_. FindReplaceState is the owner's side: PlanShow
 * says what to do with a dialog already open, and Notify and Remember take in the requests. The
 * dialog reads that state only while it is built and never writes to it, so the owner must pass
 * requests on for the next dialog to start with the last texts and flags. The last request is
 * kTerminate, sent once however the dialog ends.
 */
#include "wsframe/find_replace.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "wsframe/ansi_text.h"

namespace ws {

// Find and Replace share one place: asking for the kind already open brings it forward, asking for
// the other kind closes the open one first.
FindReplaceState::Step FindReplaceState::PlanShow(bool findOnly) const {
  if (!open_) return Step::kCreate;
  return findOnly_ == findOnly ? Step::kActivate : Step::kCloseOtherThenCreate;
}

// False tells the owner that the dialog is gone; with open_ cleared, the next PlanShow answers
// kCreate.
bool FindReplaceState::Notify(const FindReplaceRequest& r) {
  if (r.action != FindAction::kTerminate) return true;
  open_ = false;
  return false;
}

void FindReplaceState::Remember(const FindReplaceRequest& r) {
  // A terminate request carries no texts or flags, so storing it would wipe what was remembered.
  // Find Next leaves lastReplace_ alone for the same reason: from a Find dialog its replaceWith is
  // empty.
  if (r.action == FindAction::kTerminate) return;
  flags_ = r.flags;
  lastFind_ = r.findWhat;
  if (r.action != FindAction::kFindNext) lastReplace_ = r.replaceWith;
}

CFindReplaceDialog::CFindReplaceDialog(QWidget* owner, bool findOnly, const FindReplaceState& state, Notify notify)
    : QDialog(owner), findOnly_(findOnly), down_(state.Flags().down), notify_(std::move(notify)) {
  setModal(false);
  setWindowTitle(findOnly ? "Find" : "Replace");
  auto* grid = new QGridLayout(this);
  find_ = new QLineEdit(AnsiToQString(state.LastFind()), this);
  find_->setObjectName("1152");
  // A label shows its "&" as the mnemonic of its field only with the field as its buddy.
  auto* findLabel = new QLabel("Fi&nd what:", this);
  findLabel->setBuddy(find_);
  grid->addWidget(findLabel, 0, 0);
  grid->addWidget(find_, 0, 1);
  if (!findOnly) {
    replace_ = new QLineEdit(AnsiToQString(state.LastReplace()), this);
    replace_->setObjectName("1153");
    auto* replaceLabel = new QLabel("Re&place with:", this);
    replaceLabel->setBuddy(replace_);
    grid->addWidget(replaceLabel, 1, 0);
    grid->addWidget(replace_, 1, 1);
  }
  wholeWord_ = new QCheckBox("Match &whole word only", this);
  wholeWord_->setObjectName("1040");
  wholeWord_->setChecked(state.Flags().wholeWord);
  // Hidden and outside the grid, the box still carries the whole-word flag from the state back
  // into each request, as down_ does for the direction.
  wholeWord_->hide();
  matchCase_ = new QCheckBox("Match &case", this);
  matchCase_->setObjectName("1041");
  matchCase_->setChecked(state.Flags().matchCase);
  grid->addWidget(matchCase_, 2, 0, 1, 2);
  auto button = [&](const char* text, const char* id, int row, FindAction a) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(id);
    grid->addWidget(b, row, 2);
    // The click comes long after the constructor has returned, so the action is captured by value,
    // although the outer lambda captures by reference.
    connect(b, &QPushButton::clicked, this, [this, a] { Press(a); });
    return b;
  };
  button("&Find Next", "1", 0, FindAction::kFindNext)->setDefault(true);
  if (!findOnly) {
    button("&Replace", "1024", 1, FindAction::kReplace);
    button("Replace &All", "1025", 2, FindAction::kReplaceAll);
  }
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("2");
  grid->addWidget(cancel, 3, 2);
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// A dialog deleted along with its owner never passes through reject(), so the end is reported
// here. notify_ must therefore still be callable while the dialog is destroyed.
CFindReplaceDialog::~CFindReplaceDialog() { Terminate(); }

void CFindReplaceDialog::keyPressEvent(QKeyEvent* e) {
  // A line feed, as input tools and some keyboards send for a new line, is a Return here: it
  // presses the default button like Return and Enter do.
  const bool lineKey = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  if (!lineKey && (e->text() == QStringLiteral("\n") || e->text() == QStringLiteral("\r"))) {
    // QDialog lets a Return press the default button only without modifiers, so the keypad flag is
    // taken off.
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, e->modifiers() & ~Qt::KeypadModifier, e->text());
    QDialog::keyPressEvent(&ret);
    // The dialog judged a copy; its verdict goes back to the real event, which decides whether the
    // key travels on to the parent.
    e->setAccepted(ret.isAccepted());
    return;
  }
  QDialog::keyPressEvent(e);
}

void CFindReplaceDialog::Press(FindAction action) {
  if (action == FindAction::kTerminate) {
    reject();
    return;
  }
  FindReplaceRequest r;
  r.action = action;
  r.findWhat = QStringToAnsi(find_->text());
  if (replace_) r.replaceWith = QStringToAnsi(replace_->text());
  r.flags.down = down_;
  r.flags.matchCase = matchCase_->isChecked();
  r.flags.wholeWord = wholeWord_->isChecked();
  if (notify_) notify_(r);
}

void CFindReplaceDialog::Terminate() {
  if (terminated_) return;
  // Set before the call, so that an owner that closes the dialog from within notify_ causes no
  // second report.
  terminated_ = true;
  FindReplaceRequest r;
  r.action = FindAction::kTerminate;
  if (notify_) notify_(r);
}

// Closing, Cancel and Escape all end here: the owner hears of it once and the dialog goes.
void CFindReplaceDialog::reject() {
  Terminate();
  QDialog::reject();
  deleteLater();
}

}  // namespace ws
