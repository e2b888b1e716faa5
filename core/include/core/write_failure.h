// What the user is told when a file could not be written: the file, the reason, and no more than
// is true (the file is left as it was; the window that asked keeps its change unsaved).
#pragma once
#include <string>

#include <plat/files.h>
#include <plat/save_set.h>

namespace core {

// Why a failed write did not take: its own reason, or the system's text for its error.
std::string WriteFailureReason(const plat::WriteFailure& failure);
std::string WriteFailureText(const plat::WriteFailure& failure);
// The text for a save of several files that was refused: the file, the reason, and that none of
// the save's files changed.
std::string SaveSetFailureText(const plat::WriteFailure& failure);
// Puts the set's files in place; a refusal is said in one box with the text above.
bool CommitReported(plat::SaveSet& save);
// The text for the last failed write of this thread; empty when none was recorded.
std::string LastWriteFailureText();
// text, followed on a new line by the last failed write's text when one was recorded.
std::string WithLastWriteFailure(std::string text);

// Shows the last failed write of this thread in an error box, unless it was shown already. Inside
// a WriteFailureScope the first failure is kept and shown once, when the outermost scope ends (a
// run of writes to one file that fails shows one box, not one per key). A write refused because
// its file is held (not read whole) is said once per file and reason.
void ReportWriteFailure();

// While one lives, this thread's caller says its failed writes itself.
class CallerReports {
 public:
  CallerReports();
  ~CallerReports();
  CallerReports(const CallerReports&) = delete;
  CallerReports& operator=(const CallerReports&) = delete;
};

// Runs write, which gives false when a file did not take it; its failure is reported as above.
// Inside it the settings writes' reporter leaves the failure to this caller, which says it always.
template <class Write>
bool WriteReported(Write&& write) {
  plat::ClearLastWriteFailure();
  bool ok;
  {
    CallerReports mine;
    ok = write();
  }
  if (ok) return true;
  ReportWriteFailure();
  return false;
}

// Makes this thread's failed settings writes (the profile writer's), which no caller reports,
// said as above: the first of a run of failures of one file for one reason, until it is written.
void InstallWriteFailureReporter();

class WriteFailureScope {
 public:
  WriteFailureScope();
  ~WriteFailureScope();
  WriteFailureScope(const WriteFailureScope&) = delete;
  WriteFailureScope& operator=(const WriteFailureScope&) = delete;
};

}  // namespace core
