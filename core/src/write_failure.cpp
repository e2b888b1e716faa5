#include "core/write_failure.h"

#include <cstring>
#include <mutex>
#include <set>

#include "core/services.h"
#include "core/util.h"
#include "plat/text.h"

namespace core {

namespace {

thread_local int t_scopes = 0;
thread_local plat::WriteFailure t_held;

void Show(const plat::WriteFailure& f) { App().messageBox(WriteFailureText(f), kMbOk | kMbIconStop); }

// Refusals of a held file already said: a file that stays held refuses every later write too.
bool FirstRefusal(const plat::WriteFailure& f) {
  if (f.reason.empty() || !plat::HeldReason(f.path)) return true;
  static std::mutex m;
  static std::set<std::pair<std::string, std::string>> said;
  std::lock_guard<std::mutex> g(m);
  return said.emplace(f.path, f.reason).second;
}

}  // namespace

std::string WriteFailureText(const plat::WriteFailure& f) {
  const std::string why = f.reason.empty() ? plat::SystemErrorText(f.err) : f.reason;
  return Format("'%s'\n\nThe file could not be written: %s.\nIt is left as it was.", plat::PathText(f.path).c_str(),
                why.c_str());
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
  if (!FirstRefusal(f)) return;
  if (t_scopes == 0) {
    Show(f);
  } else if (!t_held.err) {
    t_held = f;
  }
}

void InstallWriteFailureReporter() {
  plat::SetWriteFailureReporter([](const plat::WriteFailure&) { ReportWriteFailure(); });
}

WriteFailureScope::WriteFailureScope() { ++t_scopes; }

WriteFailureScope::~WriteFailureScope() {
  if (--t_scopes > 0 || !t_held.err) return;
  const plat::WriteFailure f = t_held;
  t_held = {};
  Show(f);
}

}  // namespace core
