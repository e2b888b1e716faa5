// The converter's road: an old project converted by the program unattended, as ZVK's upload
// starts it, then opened in ZVK, made and downloaded to the simulated controller.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/project.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "make/make.h"
#include "wsframe/message_window.h"
#include "online_sim.h"

namespace wstest {
namespace {

// A field of a fixed-size record: its length byte, then the characters.
void PutField(std::string& rec, std::size_t off, const std::string& text) {
  // The text must fit behind its length byte inside the record, or replace would lengthen it and
  // shift what is appended later. "AWL" at offset 9 puts 3 in byte 9 and the letters in bytes 10
  // to 12.
  rec[off] = static_cast<char>(text.size());
  rec.replace(off + 1, text.size(), text);
}

// Returns standard output and errors together, so a failed assertion can show both. When popen
// fails, *status is left as it was, which is why the caller sets it to -1 first.
std::string Shell(const std::string& cmd, int* status) {
  std::string out;
  std::FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int st = ::pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// A failed download counts as ended too, so the wait stops at once instead of running into its
// limit; the last check of the test tells success from failure.
bool DownloadEnded(const std::string& log) {
  return log.find("Download complete") != std::string::npos || log.find("Download failed") != std::string::npos ||
         log.find("ERROR:") != std::string::npos;
}

TEST_F(WorkspaceTest, AConvertedOldProjectOpensMakesAndDownloads) {
  // The old project: one statement-list program selected for download, a settings file of the
  // old software, an allocation list and a text that is carried over.
  const std::string old = root_ + "/zvk3";
  std::filesystem::create_directories(old + "/LINE3");
  std::string module(83, '\0');
  PutField(module, 0, "CZ0P00V1");
  PutField(module, 9, "AWL");
  module[13] = '*';
  PutField(module, 21, "Main");
  std::string runmode;
  // Seven records of 41 bytes, each a length byte with room for 40 characters, 287 bytes in all.
  // An empty text still takes up a whole record, which keeps the later ones at their offsets.
  for (const char* t : {"x", "N", "Y", "", "0", "N", ""}) {
    std::string r(41, '\0');
    PutField(r, 0, t);
    runmode += r;
  }
  for (const auto& [name, data] : {std::pair<std::string, std::string>{"LINE3.zvk", module},
                                   {"CZ0P00V1.AWL", "wE0.0\r\ndsA0.0\r\n\x1a"},
                                   {"runmode.xkj", runmode},
                                   {"c.doc", "Line 3\x1a"},
                                   {"plant.txt", "kept"}}) {
    std::FILE* f = std::fopen((old + "/LINE3/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Written by size and in binary mode, because the records contain zero bytes and the texts
    // carry their own line ends.
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  int status = -1;
  // The last two arguments, the comment and the target, are read back from the opened project
  // below.
  const std::string out = Shell("cd '" + prog_ + "' && XDG_CONFIG_HOME='" + root_ + "/config' '" ZVK_PROGRAM_DIR
                                "/migrel' '" + old + "' LINE3 'Uploaded from ZVK3' QXW2",
                                &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(std::filesystem::exists(projects_ + "/LINE3/plant.txt"));

  sim::Options o;
  o.identity.project = "";
  onlinetest::Sim s(86, o);
  ASSERT_TRUE(s.started) << s.error;
  for (const char* f : {"Kobalink.so", "ErrorDld.txt"})
    std::filesystem::copy_file(std::string(ZVK_PROGRAM_DIR) + "/" + f, prog_ + "/" + f);
  plat::WriteProfileString(ini_, "PREFERENCES", "CI_METHOD", "1");
  // The address is taken from the running controller, so this has to come after its start was
  // checked.
  plat::WriteProfileString(ini_, "PREFERENCES", "IP_CI_ADDRESS", s.controller->GetOptions().udpAddress);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("LINE3"));
  EXPECT_EQ(core::GetProject().GetTarget(), "QXW2");
  EXPECT_EQ(core::GetProject().GetComment(), "Uploaded from ZVK3");
  // GetModule(0) is used below, so a wrong count must end the test here.
  ASSERT_EQ(core::GetProject().GetModuleCount(), 1);
  EXPECT_EQ(core::GetProject().GetModule(0)->comment, "Main");
  EXPECT_TRUE(core::GetProject().GetModule(0)->selected);

  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectMake));
  ASSERT_TRUE(PumpUntil([] { return make::IsMakeRunning() == 0; }, 60000));
  Pump();
  ws::CMessageWindowBar* bar = ws::GetMessageWindowBar();
  // The download is started only after a make without errors; otherwise the message log is printed
  // as the reason.
  ASSERT_EQ(make::GetMakeErrorCount(), 0) << bar->Log().Text();
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kDownload));
  ASSERT_TRUE(PumpUntil([&] { return DownloadEnded(bar->Log().Text()); }, 30000)) << bar->Log().Text();
  EXPECT_NE(bar->Log().Text().find("Download complete"), std::string::npos) << bar->Log().Text();
}

}  // namespace
}  // namespace wstest
