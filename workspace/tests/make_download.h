// The make and the download of the open project as a user starts them from the menus, each
// waited for to its end; the message window's text goes with a failure.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "make/make.h"
#include "wsframe/ids.h"
#include "wsframe/message_window.h"

namespace wstest {

inline std::string MessageText() { return ws::GetMessageWindowBarForTesting()->Log().Text(); }

// Project > Make Project; success when it ends without an error.
inline ::testing::AssertionResult MakeFromMenu(ws::CZVKApp& app) {
  if (!app.Router().Execute(ws::cmd::kProjectMake)) return ::testing::AssertionFailure() << "Make is disabled";
  if (!PumpUntil([] { return make::IsMakeRunning() == 0; }, 60000))
    return ::testing::AssertionFailure() << "the make did not end";
  Pump();
  if (make::GetMakeErrorCount() != 0) return ::testing::AssertionFailure() << MessageText();
  return ::testing::AssertionSuccess();
}

// Online > Download Project (or Update Project, whose report says "Update"); success when the
// window reports it complete.
inline ::testing::AssertionResult DownloadFromMenu(ws::CZVKApp& app, bool update = false, int ms = 60000) {
  const std::string word = update ? "Update" : "Download";
  const std::size_t from = MessageText().size();
  if (!app.Router().Execute(update ? ws::cmd::kUpdate : ws::cmd::kDownload))
    return ::testing::AssertionFailure() << word << " is disabled";
  auto has = [&](const std::string& text) { return MessageText().find(text, from) != std::string::npos; };
  if (!PumpUntil([&] { return has(word + " complete") || has(word + " failed") || has("ERROR"); }, ms))
    return ::testing::AssertionFailure() << "the " << word << " did not end\n" << MessageText();
  if (!has(word + " complete")) return ::testing::AssertionFailure() << MessageText();
  return ::testing::AssertionSuccess();
}

}  // namespace wstest
