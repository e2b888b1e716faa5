// The read sequence against the simulated terminal, through the access library over UDP.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/settings.h"
#include "online_sim.h"
#include "plat/ini.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "plat/serial.h"
#include "remoteio/catalog.h"
#include "remoteio/compare.h"
#include "remoteio/download.h"
#include "remoteio/link.h"
#include "remoteio/upload.h"
#include "sim/rio_terminal.h"

namespace {

using namespace std::chrono_literals;
using namespace rio;

// Keeps status, log and progress apart: the log shows which commands went out and how often, the
// status how the run ended.
struct Recorder : StepOutput {
  std::vector<std::string> status, log;
  std::vector<int> progress;
  void Status(const std::string& t) override { status.push_back(t); }
  void Log(const std::string& l) override { log.push_back(l); }
  void Progress(int p) override { progress.push_back(p); }
};

// Builds the selection from bit numbers: {0, 3} gives 1 + 8 = 9. A number must stay within 0 to
// 31.
std::uint32_t Bits(std::initializer_list<int> bits) {
  std::uint32_t f = 0;
  for (int b : bits) f |= 1u << b;
  return f;
}

// Over UDP and over the controller's serial line (a pty).
class UploadTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Answers message boxes at once, so a box cannot stop the run.
    plat::SetMessageBoxHandler([](std::string_view, std::string_view, unsigned) { return plat::IDOK; });
    core::SetProgramFolder(ZVK_PROGRAM_DIR);
    // No catalogue lies at this path, so a test that needs one calls this again with its own
    // folder.
    InitQJVCatalog("/nonexistent", "QJV", "GB");
    sim::Options o;
    o.pty = GetParam();
    o.pace = false;
    // The virtual call works here because SetUp runs on the finished object; from the base
    // constructor it would not reach the derived override.
    o.extensions = Extensions();
    sim_ = std::make_unique<onlinetest::Sim>(143, o);
    ASSERT_TRUE(sim_->started) << sim_->error;
    terminal = sim::rio::TerminalOfForTesting(*sim_->controller);
    ASSERT_TRUE(terminal);
    window_ = plat::CreateWindowTarget([this](const plat::Message& m) -> plat::LRESULT {
      if (m.msg != replyMsg_) return 0;
      // The sequence returns the atom it is done with. When none runs, the reply's low 16 bits are
      // the atom, so a late reply leaves nothing behind.
      unsigned atom = running_ ? running_->OnReply(m.wParam, static_cast<long>(m.lParam), [](unsigned a) {
        return plat::GetAtomName(static_cast<plat::Atom>(a)).value_or("");
      })
                               : static_cast<unsigned>(m.wParam & 0xFFFF);
      if (atom) plat::DeleteAtom(static_cast<plat::Atom>(atom));
      return 0;
    });
    std::string connection = sim_->Connection();
    if (GetParam()) {
      // The serial run maps COM7 to the simulator's pty, so the link opens it by a normal port
      // name.
      plat::SetComDeviceForTesting("COM7", sim_->controller->PtySlavePath());
      connection = "COM7 9600";
    }
    ASSERT_EQ(link_.Connect(window_, connection), 0);
    // Known only once connected; until then the window ignores messages whose number is not 0.
    replyMsg_ = static_cast<unsigned>(link_.ReplyMessage());
    ASSERT_EQ(link_.StartLogin(0, plat::CurrentThreadId(), 1), 1);
    // Options given at the start have already filled the terminal, and Fill would replace their
    // modules.
    if (o.extensions.empty()) Fill();
  }
  // zvksim's --ext options the terminal starts with; without any the test fills it itself.
  virtual std::map<std::string, std::string> Extensions() const { return {}; }
  void TearDown() override {
    // The link goes before the window that receives its replies.
    link_.Disconnect();
    if (window_) plat::DestroyWindowTarget(window_);
    plat::SetMessageBoxHandler({});
  }
  // A node and a valve module with outputs, as the terminal holds them.
  void Fill() {
    // Taken because the simulator reads the same data while it answers commands.
    std::lock_guard<std::mutex> lock(terminal->mutex);
    sim::rio::Module node;
    node.code = 208, node.terminalId = 2, node.type = "BN-208", node.description = "Bus node";
    node.inputs = 1, node.inputWidth = 8, node.inputKind = 4;
    node.outputs = 1, node.outputWidth = 8, node.outputKind = 2;
    node.iw = 128, node.ow = 128;
    node.paramCount = 3;
    node.params = {1, 2, 3};
    node.revision = 7;
    node.serial = 0x0A0B0C0D;
    node.diag = {0, 5, 0, 0};
    // Comes after the counts and widths are set and before single channels are touched.
    node.Fit();
    node.in[0].diag = 4;
    node.out[0].idle = 9;
    // An output without a fail value, which the comparison texts show as "x".
    node.out[0].failSet = false;
    sim::rio::Module valves;
    valves.code = 100, valves.terminalId = 3, valves.type = "VM-8", valves.description = "Valves";
    valves.outputs = 8, valves.outputWidth = 1, valves.outputKind = 1;
    valves.ow = 0;
    valves.paramLines.push_back({1, 64, 0, 0, 8});
    valves.Fit();
    // The third output has no idle value, so the module's idle text reads "0,0,x,0,0,0,0,0".
    valves.out[2].idleSet = false;
    // The last channel carries the diagnosis on purpose: it is found only if a read split over
    // several replies goes on to the end.
    valves.out[7].diag = 6;
    terminal->modules = {node, valves};
    terminal->sysParams = {0x10, 0x20};
    terminal->info[0] = 0x44;
    terminal->configLines.push_back({1, 0, 0, 8});
    // These come back in the 8 trace bytes: the mode 2 in byte 0, the trigger 5 in byte 4, the
    // three definitions in bytes 5 to 7.
    terminal->traceMode = 2, terminal->traceTrigger = 5, terminal->traceDefs = {1, 2, 3};
  }
  // Starts the sequence and dispatches messages until it is done, has failed or 60 s have passed.
  // Replies reach it only through this loop, so it must run on the thread that owns the window.
  bool Run(CommandSequence& seq) {
    running_ = &seq;
    seq.Start();
    const auto until = std::chrono::steady_clock::now() + 60s;
    plat::Message m;
    // The wait ends after 100 ms without a message, so the deadline still counts when the terminal
    // is silent.
    while (!seq.Failed() && !seq.Done() && std::chrono::steady_clock::now() < until)
      if (plat::GetMessage(m, 100ms)) plat::DispatchMessage(m);
    // The sequence is usually a local of the test, so replies arriving later must not be passed to
    // it.
    running_ = nullptr;
    return seq.Done();
  }

  std::shared_ptr<sim::rio::Terminal> terminal;
  CQJVLink link_;
  plat::HWND window_ = 0;

 private:
  std::unique_ptr<onlinetest::Sim> sim_;
  unsigned replyMsg_ = 0;
  CommandSequence* running_ = nullptr;
};

TEST_P(UploadTest, RefreshReadsTheTerminal) {
  LinkPort port(link_, window_);
  Recorder out;
  UploadSequence up(port, out);
  up.flags = Bits({0, 1, 3, 5, 16, 18, 22, 23});
  up.slot = 48;
  ASSERT_TRUE(Run(up)) << ::testing::PrintToString(out.log);
  const UploadResult& r = up.result;
  EXPECT_EQ(r.moduleCount, 2);
  // The menu flags come from the terminal too; the comparison test uses them to tell whether idle
  // and fail values are offered.
  EXPECT_TRUE(r.menu.diagnosis && r.menu.force && r.menu.failSafe && r.menu.idle && r.menu.sysData && r.menu.params);
  EXPECT_EQ(r.sysInfo[0], 0x44);
  ASSERT_EQ(r.sysConfigLines.size(), 1u);
  // The terminal's line has four numbers and the result five: {1, 0, 0, 8} gets a -1 in second
  // place, where a module's parameter line has a value of its own.
  EXPECT_EQ(r.sysConfigLines[0], (std::array<int, 5>{1, -1, 0, 0, 8}));
  ASSERT_TRUE(r.modules[0] && r.modules[1]);
  const CQJVModule& node = *r.modules[0];
  EXPECT_EQ(node.code, 208);
  EXPECT_EQ(node.terminalType, "BN-208");
  EXPECT_EQ(node.terminalDescription, "Bus node");
  EXPECT_EQ(node.inputFormat, 2);
  EXPECT_EQ(node.iwStart, 128);
  EXPECT_EQ(node.revision, 7u);
  EXPECT_EQ(node.serial, 0x0A0B0C0Du);
  EXPECT_EQ(node.diagnosis[1], 5);
  EXPECT_EQ(node.channels[0].diagnosis, 4);
  EXPECT_EQ(r.modules[1]->channels[7].diagnosis, 6);
  EXPECT_EQ(r.modules[1]->outputFormat, 16);
  // The terminal has two modules, so slot 2 stays null even though all slots were asked for.
  EXPECT_EQ(r.modules[2], nullptr);
  EXPECT_EQ(out.status.back(), "Success (2 modules found).");
  EXPECT_EQ(out.progress.back(), 100);
}

TEST_P(UploadTest, CompareFlagsReadTablesParametersAndTrace) {
  LinkPort port(link_, window_);
  Recorder out;
  UploadSequence up(port, out);
  up.flags = Bits({0, 2, 4, 13, 17, 19, 20, 21, 23});
  up.slot = 48;
  ASSERT_TRUE(Run(up)) << (out.status.empty() ? "" : out.status.back());
  const UploadResult& r = up.result;
  EXPECT_EQ(r.sysParams[1], 0x20);
  const CQJVModule& node = *r.modules[0];
  EXPECT_EQ(node.paramByteCount, 3);
  EXPECT_EQ(node.params[2], 3);
  // The node's only output holds idle value 9 and no fail value, hence "9" here and "x" below.
  EXPECT_EQ(FormatIdleValues(node), "9");
  EXPECT_EQ(FormatFailValues(node), "x");
  EXPECT_EQ(FormatIdleValues(*r.modules[1]), "0,0,x,0,0,0,0,0");
  ASSERT_EQ(r.modules[1]->terminalParamLines.size(), 1u);
  EXPECT_EQ(r.modules[1]->terminalParamLines[0], (std::array<int, 5>{1, 64, 0, 0, 8}));
  // Mode, trigger and last definition from Fill, each at its own place in the 8 bytes.
  EXPECT_EQ(r.traceBytes[0], 2);
  EXPECT_EQ(r.traceBytes[4], 5);
  EXPECT_EQ(r.traceBytes[7], 3);
}

TEST_P(UploadTest, OneSlotAndItsFaults) {
  LinkPort port(link_, window_);
  {
    // An empty slot answers with an error: the read passes over it and succeeds.
    Recorder out;
    UploadSequence up(port, out);
    up.flags = Bits({0});
    up.slot = 5;
    ASSERT_TRUE(Run(up));
    EXPECT_EQ(up.result.modules[5], nullptr);
    EXPECT_EQ(out.status.back(), "Success (1 modules found).");
  }
  {
    // A module count out of range is asked four times, then the read fails.
    {
      std::lock_guard<std::mutex> lock(terminal->mutex);
      // One above the highest accepted count of 47, so each reply is refused as out of range.
      terminal->moduleCountReply = 48;
    }
    Recorder out;
    UploadSequence up(port, out);
    up.flags = Bits({1});
    up.slot = 48;
    EXPECT_FALSE(Run(up));
    EXPECT_EQ(out.status.back(), "Command 'DM' failed.");
    // The log holds the sent command itself, so four equal lines mean four tries.
    EXPECT_EQ(std::count(out.log.begin(), out.log.end(), "DM"), 4);
  }
  {
    // Short channel diagnosis replies: the command goes again from the first missing channel.
    std::lock_guard<std::mutex> lock(terminal->mutex);
    // Ends the false count set above, so the count is answered from the real modules again.
    terminal->moduleCountReply = -1;
    // With three channels in a reply, the module's eight take three commands: from channel 0, from
    // 3 and from 6.
    terminal->channelDiagPerReply = 3;
  }
  Recorder out;
  UploadSequence up(port, out);
  up.flags = Bits({1});
  up.slot = 1;
  ASSERT_TRUE(Run(up));
  EXPECT_NE(std::find(out.log.begin(), out.log.end(), "DS1.3-"), out.log.end());
  EXPECT_NE(std::find(out.log.begin(), out.log.end(), "DS1.6-"), out.log.end());
  // The diagnosis of channel 7 is in the last part, so the pieces were put at the right channels.
  EXPECT_EQ(up.result.modules[1]->channels[7].diagnosis, 6);
}

TEST_P(UploadTest, TraceMemoryAndTexts) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/remoteio-upload-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string folder = tmpl;
  ::mkdir((folder + "/QJV").c_str(), 0755);
  // Learned texts are written below the catalogue's folder, so it is moved to a temporary one
  // first.
  InitQJVCatalog(folder, "QJV", "GB");
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    // Forty entries with equal times, except that the one at index 4 has 120 hundredths and so
    // marks the change of sequence.
    for (int i = 0; i < 40; ++i) terminal->trace.push_back({0, 1, 2, 3, i == 4 ? 120 : 5, 0, 1, 2, 3, 0});
    // Claims more entries than the 40 that are accepted, while the memory really holds 40.
    terminal->traceCountReply = 45;
    terminal->errorTexts[5] = "Short circuit";
    terminal->paramTexts[9] = {"Delay", {{14, 0x30, 32, 0xC2, 1, 0, 3, 0, 1, 'o', 'f', 'f', 0, 'o', 'n', 0}}};
  }
  LinkPort port(link_, window_);
  Recorder out;
  UploadSequence up(port, out);
  up.flags = Bits({12, 14, 15});
  up.slot = -1;
  // The error and parameter numbers choose which texts bits 15 and 14 ask the terminal for.
  up.errorNumber = 5;
  up.paramNumber = 9;
  ASSERT_TRUE(Run(up)) << out.status.back();
  // A count above 40 is asked three times, then taken as 40.
  EXPECT_EQ(std::count(out.log.begin(), out.log.end(), "TE"), 3);
  ASSERT_EQ(up.result.trace.size(), 40u);
  EXPECT_EQ(up.result.trace[4].sequence, 0);
  EXPECT_EQ(up.result.trace[5].sequence, 1);  // behind hundredths above 99
  // One run reports two successes, one for the modules and one for the trace. Either may be
  // followed by other status lines, so the test searches and does not look at the last.
  EXPECT_NE(std::find(out.status.begin(), out.status.end(), "Success (0 modules found)."), out.status.end());
  EXPECT_NE(std::find(out.status.begin(), out.status.end(), "Success (40 trace entries)."), out.status.end());
  EXPECT_EQ(up.result.errorText, "Short circuit");
  EXPECT_EQ(up.result.paramText, "Delay");
  // Asked through the catalogue and not the result, which shows that the upload has stored the
  // text for later use.
  EXPECT_EQ(GetErrorText(5), "Short circuit");
  EXPECT_EQ(GetParamName(ParamKind::Module, 9), "Delay");
  EXPECT_EQ(GetParamFormat(ParamKind::Module, 9), 32);
  EXPECT_EQ(GetParamRange(ParamKind::Module, 9), "1 0-3");
  // The learned list gives value 1 its text "on"; without it there would be no word to show.
  EXPECT_EQ(FormatParamValue(ParamKind::Module, 9, 32, 1, 8), "on");
  EXPECT_NE(std::find(out.log.begin(), out.log.end(), "QP9.0"), out.log.end());
  // Drops the learned texts before their folder is removed, so the next test starts without them.
  DeleteLearnedTexts();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// A configuration written to the terminal reads back the same.
TEST_P(UploadTest, DownloadThenUploadGivesTheSameRecords) {
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    // Fill gives the valve module no parameter bytes. The terminal must have room for the five
    // written here, or they could not be read back.
    terminal->modules[1].paramCount = 5;
  }
  ModulePtr node = NewModuleByCode(208, 1, 8, 1, 8);
  ModulePtr valves = NewModuleByCode(100, 0, 0, 8, 1);
  // The two modules get different byte patterns, so bytes written to the wrong slot would show.
  for (int i = 0; i < 3; ++i) node->params[i] = static_cast<std::uint8_t>(0x30 + i);
  for (int i = 0; i < 5; ++i) valves->params[i] = static_cast<std::uint8_t>(0xA0 + i);
  node->Output(0)->idleValue = 77;
  node->Output(0)->failSet = false;
  node->channels[0].forced = true;  // the input
  node->channels[0].forceValue = 12;
  valves->Output(3)->idleSet = false;
  valves->Output(6)->failValue = 1;
  // One forced input above and one forced output here, so both directions are covered.
  valves->Output(7)->forced = true;
  valves->Output(7)->forceValue = 1;
  LinkPort port(link_, window_);
  Recorder out;
  DownloadSequence down(port, out);
  down.flags = Bits({2, 4, 8, 9, 13, 16, 17, 19, 20});
  down.slot = 48;
  // The download only borrows the modules; node and valves own them and outlive the run.
  down.modules[0] = node.get();
  down.modules[1] = valves.get();
  down.forceMode = 1, down.idleMode = 2, down.failMode = 1;
  // Gives 0, 3, 6 up to 21, so each byte differs and a shifted or swapped one is noticed.
  for (int i = 0; i < 8; ++i) down.sysParams[i] = static_cast<std::uint8_t>(i * 3);
  down.traceBytes[0] = 3, down.traceBytes[4] = 9, down.traceBytes[5] = 4, down.traceBytes[6] = 5,
  down.traceBytes[7] = 6;
  ASSERT_TRUE(Run(down)) << out.status.back();
  EXPECT_EQ(out.status.back(), "Success (2 modules updated).");
  // The five bytes A0 to A4 are 40 bits, sent as words with the low byte first: A1A0 is 41376,
  // A3A2 is 41890, and the odd last byte A4 goes alone as 164.
  EXPECT_NE(std::find(out.log.begin(), out.log.end(), "PI1.0.0.40=41376,41890,164"), out.log.end());

  UploadSequence up(port, out);
  up.flags = Bits({2, 4, 8, 9, 13, 16, 17, 18, 19});
  up.slot = 48;
  ASSERT_TRUE(Run(up)) << out.status.back();
  const UploadResult& r = up.result;
  for (int s = 0; s < 2; ++s) {
    const CQJVModule& want = s == 0 ? *node : *valves;
    const CQJVModule& got = *r.modules[static_cast<std::size_t>(s)];
    // Only the first 12 characters of the line are compared; the details follow one by one below.
    EXPECT_EQ(FormatModuleLine(got).substr(0, 12), FormatModuleLine(want).substr(0, 12)) << s;
    EXPECT_EQ(FormatParamBytes(got), FormatParamBytes(want)) << s;
    EXPECT_EQ(FormatIdleValues(got), FormatIdleValues(want)) << s;
    EXPECT_EQ(FormatFailValues(got), FormatFailValues(want)) << s;
    for (std::size_t c = 0; c < want.channels.size(); ++c) {
      EXPECT_EQ(got.channels[c].forced, want.channels[c].forced) << s << " " << c;
      // A force value is compared only where the channel is forced.
      if (want.channels[c].forced) {
        EXPECT_EQ(got.channels[c].forceValue, want.channels[c].forceValue);
      }
    }
  }
  EXPECT_EQ(std::memcmp(r.sysParams, down.sysParams, 8), 0);
  EXPECT_EQ(std::memcmp(r.traceBytes, down.traceBytes, 8), 0);
  EXPECT_EQ(r.forceMode, 1);
  EXPECT_EQ(r.idleMode, 2);
  EXPECT_EQ(r.failMode, 1);
}

// A module changed on the terminal shows in the comparison, and Apply takes it over.
TEST_P(UploadTest, ChangedModuleShowsInTheComparison) {
  LinkPort port(link_, window_);
  // The same selection for each of the three reads, so a difference comes from the terminal and
  // not from what was asked.
  auto readAll = [&](UploadSequence& up) {
    up.flags = Bits({0, 2, 4, 13, 17, 19, 20, 21, 23});
    up.slot = 48;
    return Run(up);
  };
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    // One parameter byte on the valve module, so that the value changed later has a place to be
    // read from.
    terminal->modules[1].paramCount = 1;
  }
  Recorder out;
  UploadSequence first(port, out);
  ASSERT_TRUE(readAll(first));
  // The nominal configuration is what the terminal held.
  CQJVKonfDoc doc;
  // Moves the modules out, so the first result no longer owns them; empty slots are skipped.
  for (int s = 0; s < kSlots; ++s)
    if (first.result.modules[static_cast<std::size_t>(s)])
      doc.SetModule(s, std::move(first.result.modules[static_cast<std::size_t>(s)]));
  std::memcpy(doc.sysParams, first.result.sysParams, 8);
  std::memcpy(doc.traceParams, first.result.traceBytes, 8);
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    // Exactly two changes, both in slot 1: an idle value and a parameter byte.
    terminal->modules[1].out[4].idle = 1;  // changed on the terminal
    terminal->modules[1].params[0] = 9;    // along its parameter line
  }
  UploadSequence second(port, out);
  ASSERT_TRUE(readAll(second));
  ActualConfiguration actual;
  // Empty slots move as null, so the actual configuration keeps the same slot numbers.
  for (int s = 0; s < kSlots; ++s)
    actual.modules[static_cast<std::size_t>(s)] = std::move(second.result.modules[static_cast<std::size_t>(s)]);
  std::memcpy(actual.sysParams, second.result.sysParams, 8);
  std::memcpy(actual.traceParams, second.result.traceBytes, 8);
  // Taken from the terminal's menu flags, since a terminal may not offer idle or fail values.
  actual.idleOffered = second.result.menu.idle;
  actual.failOffered = second.result.menu.failSafe;
  auto rows = BuildCompareRows(doc, actual);
  // Both changes are in one module, so they share a row and its note names the two.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].slot, 1);
  EXPECT_EQ(rows[0].note, "Parameters differ, Idle mode differs");
  ASSERT_TRUE(ApplyCompareRows(doc, actual, rows, {}));
  EXPECT_EQ(doc.GetModule(1)->params[0], 9);
  // The idle value 1 has arrived at channel 4, and channel 2 still has none.
  EXPECT_EQ(FormatIdleValues(*doc.GetModule(1)), "0,0,x,0,1,0,0,0");
  // Read again, the terminal and the configuration agree.
  UploadSequence third(port, out);
  ASSERT_TRUE(readAll(third));
  ActualConfiguration again;
  for (int s = 0; s < kSlots; ++s)
    again.modules[static_cast<std::size_t>(s)] = std::move(third.result.modules[static_cast<std::size_t>(s)]);
  std::memcpy(again.sysParams, third.result.sysParams, 8);
  std::memcpy(again.traceParams, third.result.traceBytes, 8);
  // Set by hand here and not from the third read's menu flags.
  again.idleOffered = again.failOffered = true;
  EXPECT_TRUE(BuildCompareRows(doc, again).empty());
}

// The terminal as zvksim's options fill it: parameter lines, a bit-coded parameter, system lines,
// information bytes and trace memory, read as the configurator reads them.
class UploadFromOptionsTest : public UploadTest {
 protected:
  // Not empty, so SetUp skips Fill. In the parameter lines the first number is the slot: two
  // belong to slot 1, and the one for slot 5 lies beyond the three modules in slots 0 to 2.
  std::map<std::string, std::string> Extensions() const override {
    return {{"rio.modules", "208,10,20"},
            {"rio.params", "1:9:128:0:0:8,1:7:64:1:0:16,5:1:0:0:0:8"},
            {"rio.paramtexts", "7:Filter,9:Channels:on/wide/fast"},
            {"rio.sysparams", "3:1:0:8"},
            {"rio.sysconfig", "4:0:0:16,5:2:4:4"},
            {"rio.info", "1:2:3:4:5:6:7:8:9:10:11:12:13:14:15:255"},
            {"rio.trace", "0:1:2:3:4:0:1:130:5:0,1:0:0:9:0:0:2:3:2:0"}};
  }
};

TEST_P(UploadFromOptionsTest, TheOptionsFillWhatTheConfiguratorReads) {
  char tmpl[] = "/tmp/remoteio-options-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string folder = tmpl;
  ::mkdir((folder + "/QJV").c_str(), 0755);
  InitQJVCatalog(folder, "QJV", "GB");
  LinkPort port(link_, window_);
  Recorder out;
  UploadSequence up(port, out);
  up.flags = Bits({0, 3, 12, 14, 20, 21, 22});
  up.slot = 48;
  // Parameter 9 is the one the options give a name and three bit texts.
  up.paramNumber = 9;
  ASSERT_TRUE(Run(up)) << (out.status.empty() ? "" : out.status.back());
  const UploadResult& r = up.result;
  ASSERT_EQ(r.moduleCount, 3);
  ASSERT_TRUE(r.modules[1]);
  EXPECT_EQ(r.modules[1]->terminalParamLines,
            (std::vector<std::array<int, 5>>{{9, 128, 0, 0, 8}, {7, 64, 1, 0, 16}}));
  EXPECT_TRUE(r.modules[0]->terminalParamLines.empty());
  // The option 3:1:0:8 has no slot, and the result again has -1 in second place.
  EXPECT_EQ(r.sysParamLines, (std::vector<std::array<int, 5>>{{3, -1, 1, 0, 8}}));
  EXPECT_EQ(r.sysConfigLines, (std::vector<std::array<int, 5>>{{4, -1, 0, 0, 16}, {5, -1, 2, 4, 4}}));
  EXPECT_EQ(r.sysInfo[0], 1);
  // The last of the 16 bytes holds the highest byte value, so a short read or a signed conversion
  // would show.
  EXPECT_EQ(r.sysInfo[15], 255);
  ASSERT_EQ(r.trace.size(), 2u);
  // All ten numbers of the option come back in the same order.
  EXPECT_EQ(r.trace[0].values, (std::array<int, 10>{0, 1, 2, 3, 4, 0, 1, 130, 5, 0}));
  EXPECT_EQ(r.trace[1].values[8], 2);
  // The bit-coded parameter: its name, format and a text for each bit, learned from the terminal.
  EXPECT_EQ(r.paramText, "Channels");
  EXPECT_EQ(GetParamFormat(ParamKind::Module, 9), 64);
  // 5 is binary 101: bits 0 and 2 are set and give "on" and "fast", while bit 1, "wide", is left
  // out.
  EXPECT_EQ(FormatParamValue(ParamKind::Module, 9, 64, 5, 8), "on, fast");
  DeleteLearnedTexts();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// The terminal tells its error codes 1, 2 and 5 by the texts the shipped catalogue gives them.
// The upload learns what the terminal sends: the catalogue is a copy, so the learned texts go into
// the test's folder and not into the program folder.
TEST_P(UploadFromOptionsTest, TheShippedCatalogueAndTheTerminalAgreeOnErrorTexts) {
  char tmpl[] = "/tmp/remoteio-shipped-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string folder = tmpl;
  // Read for the expected texts and copied; the catalogue itself works on the copy.
  const std::string shipped = std::string(ZVK_PROGRAM_DIR) + "/QJV/QJV_GB.INI";
  std::filesystem::create_directories(folder + "/QJV");
  std::filesystem::copy_file(shipped, folder + "/QJV/QJV_GB.INI");
  ASSERT_TRUE(InitQJVCatalog(folder, "QJV", "GB"));
  for (int code : {1, 2, 5}) {
    // A new port, recorder and sequence for each code, so no result is left over from the one
    // before.
    LinkPort port(link_, window_);
    Recorder out;
    UploadSequence up(port, out);
    up.flags = Bits({15});
    up.slot = -1;
    up.errorNumber = code;
    ASSERT_TRUE(Run(up)) << code;
    // Checked apart from the comparison, because two empty texts would also be equal.
    EXPECT_FALSE(up.result.errorText.empty()) << code;
    EXPECT_EQ(up.result.errorText, plat::GetProfileString(shipped, "ErrorCodes", "Text(" + std::to_string(code) + ")"))
        << code;
  }
  // Proves that what was learned went beside the copy and not beside the shipped catalogue.
  EXPECT_EQ(LearnedTextsPathForTesting(), folder + "/QJV/QJV_online.INI");
  // Turns the catalogue away from the folder before the folder is removed.
  InitQJVCatalog("/nonexistent", "QJV", "GB");
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// Each test runs twice: false is UDP, true the serial line through a pty, and the name's ending
// tells which one failed.
INSTANTIATE_TEST_SUITE_P(Links, UploadFromOptionsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Pty" : "Udp"; });

INSTANTIATE_TEST_SUITE_P(Links, UploadTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Pty" : "Udp"; });

}  // namespace
