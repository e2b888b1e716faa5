/*
 * Holds the state of a transfer dialog: Update turns the end of a CommandSequence into button
 * texts, visibility and a result of 1 or 2, and once a result is set none of the methods here
 * changes it.
 */
#include "remoteio/progress.h"

#include "strings.h"

namespace rio {

ProgressModel::ProgressModel(Kind kind, bool closeWhenDone)
    : title_(Text(kind == Kind::Upload ? kStrUpload : kStrDownload)),
      cancelText_(Text(kStrCancel)),
      closeWhenDone_(closeWhenDone),
      okVisible_(kind == Kind::Upload && !closeWhenDone) {}

void ProgressModel::Update(const CommandSequence& seq) {
  if (ended_ || result_ != 0) return;
  if (seq.Done()) {
    ended_ = true;
    okEnabled_ = true;
    if (!okVisible_) cancelText_ = Text(kStrClose);
    if (closeWhenDone_) result_ = 1;
  } else if (seq.Failed()) {
    ended_ = true;
    if (seq.Cancelled()) {
      result_ = 2;
      return;
    }
    progressVisible_ = false;
    copyVisible_ = true;
    cancelText_ = Text(kStrClose);
  }
}

// While the sequence runs, a press cancels it and lets Update read the outcome; once it has ended,
// a press sets 2 directly.
void ProgressModel::OnCancel(CommandSequence& seq) {
  if (result_ != 0) return;
  if (!ended_) {
    seq.Cancel();
    Update(seq);
    return;
  }
  result_ = 2;
}

void ProgressModel::OnOK() {
  if (okEnabled_ && result_ == 0) result_ = 1;
}

std::string ProgressModel::LogText() const {
  std::string out;
  for (const std::string& l : log_) out += l + "\r\n";
  return out;
}

}  // namespace rio
