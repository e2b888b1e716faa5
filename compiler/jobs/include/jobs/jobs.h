// Compile jobs: one module's source to its module object on a worker thread of its own. The
// caller starts a job and polls its running flag and error count; the worker reports only by
// posting lines to the message window.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include <plat/messages.h>

namespace jobs {

// Statement-list job. projectFolder is kept as given; the module name (the 8-character base,
// for example CZ0P01V1) is taken in upper case. 1 when the worker thread runs, 0 otherwise.
// The caller does not start a job while one runs.
int StartStlCompiler(const std::string& projectFolder, const std::string& moduleName);
// Non-zero while the worker runs.
int IsStlCompilerRunning();
// Returns when no job runs (at once when none was started).
void WaitForStlCompiler();
// Errors of the current or last job.
int GetStlCompilerErrorCount();

// Ladder job, the same for a ladder module: the letter-code text (.OUT) beside the ladder file
// (.KOP) is compiled; the ladder file gives the network of each line.
int StartLdrCompiler(const std::string& projectFolder, const std::string& moduleName);
int IsLdrCompilerRunning();
void WaitForLdrCompiler();
int GetLdrCompilerErrorCount();

// The window that receives the registered message "ZVK4MessageWindowMsg" (wParam an atom
// holding the text, lParam the bold value); the message window registers itself here. 0: none,
// and lines are dropped.
void SetMessageWindowTarget(plat::HWND hwnd);
// Hands a line to the message window from any thread: at most its first 254 characters travel
// in an atom. Returns the length handed over, 0 when nothing was posted.
int PostMessageWindowText(std::string_view text, int bold);

// The controller type of the open project ("QXW", "QXW2", ...), asked once per job before the
// back end runs. Without a source the open project of the application is asked; tests that
// run without a project set one.
void SetControllerTypeSourceForTesting(std::function<std::string()> source);

}  // namespace jobs
