/*
 * Turns a failed file write into message text and decides when the user sees it. Once installed,
 * the reporter shows a box at once, unless a WriteFailureScope is open, which holds the first
 * failure until the outermost scope ends, or a CallerReports object is alive, whose owner shows
 * the failure itself. The counters and the held failure are thread-local, so scopes on one thread
 * do not affect another.
 */
#include "core/write_failure.h"

#include <cerrno>
#include <cstring>

#include "core/services.h"
#include "core/util.h"
#include "plat/text.h"

namespace core {

namespace {

thread_local int t_scopes = 0;
thread_local plat::WriteFailure t_held;

void Show(const plat::WriteFailure& f) { App().messageBox(WriteFailureText(f), kMbOk | kMbIconStop); }

thread_local int t_callerReports = 0;

}  // namespace

std::string WriteFailureReason(const plat::WriteFailure& f) {
  // Without a reason or an error code the text falls back to EIO, so it does not describe error 0.
  return f.reason.empty() ? plat::SystemErrorText(f.err ? f.err : EIO) : f.reason;
}

std::string WriteFailureText(const plat::WriteFailure& f) {
  const std::string why = WriteFailureReason(f);
  return Format("'%s'\n\nThe file could not be written: %s.\nIt is left as it was.", plat::PathText(f.path).c_str(),
                why.c_str());
}

std::string SaveSetFailureText(const plat::WriteFailure& f) {
  return WriteFailureText(f) + "\nNone of the files of this save was changed.";
}

bool CommitReported(plat::SaveSet& save) {
  plat::ClearLastWriteFailure();
  bool ok;
  {
    CallerReports mine;
    ok = save.Commit();
  }
  if (ok) return true;
  const plat::WriteFailure f = plat::LastWriteFailure();
  plat::MarkWriteFailureReported();
  App().messageBox(SaveSetFailureText(f), kMbOk | kMbIconStop);
  return false;
}

std::string LastWriteFailureText() {
  const plat::WriteFailure& f = plat::LastWriteFailure();
  return f.err ? WriteFailureText(f) : std::string();
}

std::string WithLastWriteFailure(std::string text) {
  const std::string failure = LastWriteFailureText();
  if (!failure.empty()) text += "\n" + failure;
  return text;
}

void ReportWriteFailure() {
  const plat::WriteFailure f = plat::LastWriteFailure();
  if (!f.err || f.reported) return;
  plat::MarkWriteFailureReported();
  // Inside a scope the first failure is held; later ones are marked as reported but not shown.
  if (t_scopes == 0) {
    Show(f);
  } else if (!t_held.err) {
    t_held = f;
  }
}

CallerReports::CallerReports() { ++t_callerReports; }
CallerReports::~CallerReports() { --t_callerReports; }

void InstallWriteFailureReporter() {
  plat::SetWriteFailureReporter([](const plat::WriteFailure& f) {
    // Returns without marking the failure, which leaves that to the caller, as CommitReported
    // does.
    if (t_callerReports > 0) return;
    if (!plat::FirstFailureOfItsRun(f)) {
      plat::MarkWriteFailureReported();
      return;
    }
    ReportWriteFailure();
  });
}

WriteFailureScope::WriteFailureScope() { ++t_scopes; }

WriteFailureScope::~WriteFailureScope() {
  if (--t_scopes > 0 || !t_held.err) return;
  // Copied and cleared before the box opens, so a scope opened meanwhile starts with nothing held.
  const plat::WriteFailure f = t_held;
  t_held = {};
  Show(f);
}

}  // namespace core
