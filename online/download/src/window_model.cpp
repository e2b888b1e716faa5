/*
 * Takes a project through the checks before a download or update, hands the transfer to a worker
 * and reports how it ended. OnInit comes first, then OnOK, which closes, waits for a make or
 * starts the worker; after a make OnOK is called again, and resumed_ marks that second pass.
 * OnCancel is also the end report of a run that succeeded: it settles result_, cleans up and
 * returns the code. Dialog boxes, files, the make and the controller are reached through
 * services_, so the tests can drive the same steps without a dialog.
 */
#include "download/window_model.h"

#include <cstdio>

#include "core/util.h"
#include "plat/resources.h"
#include "plat/text.h"

namespace download {

namespace {

// Shared by verdicts 1 and 2 of the project check; only the buttons offered with it differ.
const char kMakeQuestion[] =
    "Current project run-time file is not recent\nand needs recompilation.\n\nShould a \"Make Project\" be performed?\n";
const char kNotRecent[] = "ERROR: The project is not recent or incomplete.  A new Project Build is required.\r\n";
const char kUpdateNotRecent[] = "The project is not recent or incomplete. A new Project Build is required.\r\n";
const char kCopyFailed[] =
    "\r\nERROR: Project.RUN could not be copied to Download.RUN. The next update needs a new download.\r\n";
const char kNoMake[] = "WARNING: No new Project Make performed. Using old project run-time file and settings.\r\n";

}  // namespace

WindowModel::WindowModel(bool update, std::string projectName, std::string target, WindowServices& services)
    : update_(update), project_(std::move(projectName)), target_(std::move(target)), services_(services) {}

bool WindowModel::OnInit() {
  result_ = 0;
  status_ = project_;
  // An update is built against Download.RUN, the copy kept from the last completed transfer, so
  // without that file there is no base.
  if (update_ && !services_.DownloadRunExists()) {
    services_.Ask("A new (or first) download is required.", plat::MB_OK | plat::MB_ICONSTOP);
    return false;
  }
  return true;
}

// Only a return of 1 counts as a started make. resumed_ is set after that, so a make that never
// began does not turn the next OnOK into a second pass.
WindowModel::Outcome WindowModel::StartMake() {
  if (services_.MakeProject() != 1) return Outcome::Closed;
  resumed_ = true;
  return Outcome::WaitingForMake;
}

WindowModel::Outcome WindowModel::OnOK() {
  const bool resumed = resumed_;
  if (update_) {
    // The error count matters only on the second pass; on the first, this window has not started a
    // make yet.
    if (resumed && services_.GetMakeErrorCount() > 0) return Outcome::Closed;
    // Asked again although OnInit did so, since a whole make may have run in between.
    if (!services_.DownloadRunExists()) {
      services_.Ask("A new (or first) download is required.", plat::MB_OK | plat::MB_ICONSTOP);
      return Outcome::Closed;
    }
    Line("\r\nZVK Project Update\r\n\r\n", false);
  } else {
    if (resumed && services_.GetMakeErrorCount() > 0) return Outcome::Closed;
    if (resumed && services_.MakeKey() <= 0) return Outcome::Closed;
    Line("\r\nZVK Project Download\r\n\r\n", false);
  }
  CheckResults check;
  // Verdict 2 means a download cannot go on without a make, 1 leaves that to the user, and other
  // values pass. An update treats 1 and 2 alike. The call also fills check, whose size is used
  // below and which goes to the worker.
  const int verdict = services_.CheckProjectForDownload(check);
  if (update_) {
    if (verdict == 1 || verdict == 2) {
      if (resumed) {
        Line(kUpdateNotRecent, true);
        return Outcome::Closed;
      }
      // An update never runs on a run file that is not recent.
      return StartMake();
    }
    // Reached only with a recent run file; a 0 ends the update before the controller is contacted.
    if (services_.BuildUpdateRunFile() == 0) return Outcome::Closed;
  } else if (verdict == 2) {
    if (resumed) {
      Line(kNotRecent, true);
      return Outcome::Closed;
    }
    if (services_.Ask(kMakeQuestion, plat::MB_YESNO | plat::MB_ICONSTOP) != plat::IDYES) {
      Line(kNotRecent, true);
      return Outcome::Closed;
    }
    return StartMake();
  } else if (verdict == 1) {
    // Yes makes, Cancel ends as terminated, and No goes on with the old run file. noMake_ then has
    // OnCancel repeat the warning in the end report, where it is not lost among the transfer's
    // lines.
    const int a = services_.Ask(kMakeQuestion, plat::MB_YESNOCANCEL | plat::MB_ICONQUESTION);
    if (a == plat::IDYES) return StartMake();
    if (a == plat::IDCANCEL) return Cancel(kTerminated);
    Line(kNoMake, true);
    noMake_ = true;
  }

  // The login waits until the local checks have passed, so a project that is not ready never
  // reaches the controller.
  if (services_.StartLogin() != 1) {
    Line("ERROR: Cannot access controller.\r\n", !update_);
    return Outcome::Closed;
  }
  if (!plat::EqualNoCase(services_.RemoteKernelPlatform(), target_)) return Cancel(kWrongPlatform);
  if (services_.IsInIOMode()) return Cancel(kIoMode);
  const std::string remote = services_.RemoteKernelProject();
  // One buffer serves the messages below; snprintf cuts off an overlong remote name instead of
  // writing past the end.
  char text[600];
  if (update_) {
    // An update carries only differences, so another project on the controller rules it out. An
    // empty remote name counts as different here, while a download takes it as nothing to
    // overwrite and does not ask.
    if (!plat::EqualNoCase(remote, project_)) {
      std::snprintf(text, sizeof text,
                    "ERROR: Controller currently contains another project (%s). The remote and current project "
                    "names differ.\r\n",
                    remote.c_str());
      Line(text, true);
      return Cancel(kOtherProject);
    }
  } else if (!remote.empty() && !plat::EqualNoCase(remote, project_)) {
    std::snprintf(text, sizeof text,
                  "WARNING: Controller currently contains another project (%s). The remote and current project "
                  "names differ.\r\n",
                  remote.c_str());
    Line(text, true);
    std::snprintf(text, sizeof text,
                  "Controller currently contains another project (%s).\nThe remote and current project names "
                  "differ.\nShould the current project be downloaded anyway?",
                  remote.c_str());
    if (services_.Ask(text, plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES) return Cancel(kTerminated);
  }
  // Platform 2 is the UDP link. Without a TCP/IP driver in the new project, that way to the
  // controller is gone after the transfer, hence the chance to stop.
  if (services_.UsedCommPlatform() == 2 && !services_.ProjectHasTcpIpDriver()) {
    Line("WARNING: The project you are downloading has no TCP/IP driver configured.\r\n", true);
    if (services_.Ask("The project you are downloading has no TCP/IP driver configured.\nAfter downloading you will "
                      "not be able to access the controller via Ethernet.",
                      plat::MB_OKCANCEL | plat::MB_ICONEXCLAMATION) != plat::IDOK)
      return Cancel(kTerminated);
  }
  std::snprintf(text, sizeof text,
                update_ ? "\r\nUpdate Size: %u Bytes\r\n"
                        : "\r\nmaximum download Size: %u Bytes (including all drivers etc.)\r\n",
                static_cast<unsigned>(check.downloadSize));
  Line(text, false);
  if (check.downloadSize == 0) {
    Line(update_ ? kUpdateNotRecent : kNotRecent, true);
    services_.Ask(kMakeQuestion, plat::MB_OK | plat::MB_ICONSTOP);
    return Outcome::Closed;
  }
  if (!update_) services_.PlayDownloadSound();
  if (!services_.StartWorker(check)) {
    // started_ stays false on this path, so OnCancel keeps kNoThread and does not ask for the
    // result of a worker that never ran.
    result_ = kNoThread;
    const char* t = update_ ? "ERROR: Could not start update.\r\nCould not create a update thread.\r\n"
                            : "Could not start download (failed to create thread)\r\n";
    Line(t, true);
    services_.Ask(t, plat::MB_OK | plat::MB_ICONSTOP);
    services_.Logout();
    return Outcome::Closed;
  }
  started_ = true;
  return Outcome::Running;
}

// The order matters: the worker is stopped first, then result_ is settled, and only then are files
// touched and the outcome reported.
int WindowModel::OnCancel() {
  bool gaveUp = false;
  if (started_ && services_.WorkerRunning()) {
    services_.CancelWorker();
    // The window ends regardless once the wait is over; the worker then ends on its own, with
    // what it uses kept alive by the window's owner (its result no longer counts).
    gaveUp = !services_.WaitForWorker(workerWaitMs_);
  }
  // After a wait that ran out the worker may still be busy, so its result is not read.
  if (gaveUp) {
    result_ = kTerminated;
  } else if (started_) {
    const int r = services_.WorkerResult();
    // A worker's 0 does not hide an error noted earlier: with result_ at 7, r = 0 keeps 7, while r
    // = 3 gives 3.
    if (r != 0 || result_ == 0) result_ = r;
  } else if (result_ == kComplete) {
    // Cancel before any sequence ran (while the make runs, say): nothing was downloaded.
    result_ = kTerminated;
  }
  if (update_) services_.DeleteUpdateFile();
  if (!update_ && noMake_) Line(kNoMake, true);
  const char* what = update_ ? "Update" : "Download";
  char text[300];
  if (result_ == kComplete) {
    // Copied only after a complete run, so a failed one leaves the base of the next update as it
    // was. A failed copy is reported, but result_ still says complete.
    if (services_.CopyRunFileToDownloadRun()) {
      std::snprintf(text, sizeof text, "\r\n%s complete\r\n", what);
      Line(text, false);
    } else {
      // Without its copy the next update would compare against a stale base.
      const std::string failed = kCopyFailed;
      Line(failed, !update_);
      services_.Ask(failed, plat::MB_OK | plat::MB_ICONSTOP);
    }
  } else if (result_ == kTerminated) {
    std::snprintf(text, sizeof text, "\r\n%s manually terminated\r\n", what);
    Line(text, false);
  } else {
    std::string explanation;
    // A code with no text in ErrorDld falls back to a line with its number; the box below shows
    // whichever text was found.
    if (core::LookupErrorText("ErrorDld", static_cast<std::uint32_t>(result_), explanation)) {
      Line("\r\n", false);
      Line(explanation, !update_);
      Line("\r\n", false);
    } else {
      std::snprintf(text, sizeof text, "\r\n%s failed with error %u.\r\n", what, static_cast<unsigned>(result_));
      explanation = text;
      Line(explanation, !update_);
    }
    services_.Ask(explanation, plat::MB_OK | plat::MB_ICONSTOP);
  }
  return result_;
}

}  // namespace download
