// What the progress window of a terminal sequence shows: the window is the sequence's output, and
// its buttons follow the sequence's end.
#pragma once
#include <string>
#include <vector>

#include "remoteio/steps.h"

namespace rio {

class ProgressModel : public StepOutput {
 public:
  enum class Kind { Upload, Download };
  // closeWhenDone: success ends the window with 1. The upload shows OK, disabled until success,
  // when it does not close by itself.
  ProgressModel(Kind kind, bool closeWhenDone);

  void Status(const std::string& text) override { status_ = text; }
  void Log(const std::string& line) override { log_.push_back(line); }
  void Progress(int percent) override { progress_ = percent < 0 ? 0 : percent > 100 ? 100 : percent; }

  // After every step of the sequence.
  void Update(const CommandSequence& seq);
  // The Cancel (or Close) button: cancels a running sequence, else ends the window with 2.
  void OnCancel(CommandSequence& seq);
  // The OK button: ends the window with 1.
  void OnOK();
  // All log lines, each ended with CR LF (the Copy button).
  std::string LogText() const;

  const std::string& Title() const { return title_; }
  const std::string& StatusText() const { return status_; }
  const std::vector<std::string>& LogLines() const { return log_; }
  int Percent() const { return progress_; }
  bool OkVisible() const { return okVisible_; }
  bool OkEnabled() const { return okEnabled_; }
  bool CopyVisible() const { return copyVisible_; }
  bool ProgressVisible() const { return progressVisible_; }
  const std::string& CancelText() const { return cancelText_; }
  // 0 while the window stays open, else its end result (1 OK, 2 cancelled or closed).
  int Result() const { return result_; }

 private:
  std::string title_, status_, cancelText_;
  std::vector<std::string> log_;
  int progress_ = 0;
  bool closeWhenDone_;
  bool okVisible_, okEnabled_ = false, copyVisible_ = false, progressVisible_ = true;
  bool ended_ = false;
  int result_ = 0;
};

}  // namespace rio
