// The listing against a scripted controller (every odd answer it may give) and against the
// simulated controller's command interpreter.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "filewindow/listing.h"
#include "raw_client.h"

namespace fw = filewindow;
namespace fs = std::filesystem;

namespace {

// Runs a filewindow::Listing over a fake CommandPort and checks what it sends, what it keeps and
// how it ends. ScriptPort answers from a table, SimPort from the simulated controller's
// interpreter. In both, Command only queues the reply, and Pump later passes it to OnReply; the
// listing then sends its next command, which refills the queue, so one Pump can carry a listing to
// its end. A test prepares the port, calls Start, then Pump, and only then reads the results.
struct Answer {
  int kind;
  std::string text;
};

// Answers each command from a script (by command, in turn; the last answer repeats) or a
// default; replies are queued and handed over by Pump, as the window's queue does.
struct ScriptPort : fw::CommandPort {
  // The key is the whole command with its argument, compared exactly and by case: "FTa.txt" and
  // "FTA.TXT" are two entries.
  std::map<std::string, std::deque<Answer>> script;
  std::function<Answer(const std::string&)> fallback;
  std::vector<std::string> sent;
  std::deque<Answer> queue;
  int refuseAfter = -1;  // commands accepted before the interface refuses
  int logins = 0;

  int Command(int cookie, const std::string& command, unsigned timeoutMs) override {
    // The listing has to send cookie 1 with its commands; the port in requests_test.cpp expects 2.
    EXPECT_EQ(cookie, 1);
    EXPECT_EQ(timeoutMs, 9000u);
    // A refused command is neither logged nor queued, so no reply follows it. With refuseAfter = 4
    // four commands pass, the count reaches 0 and the fifth gets 3; the initial -1 skips both
    // checks and refuses nothing.
    if (refuseAfter == 0) return 3;
    if (refuseAfter > 0) --refuseAfter;
    sent.push_back(command);
    auto it = script.find(command);
    if (it != script.end() && !it->second.empty()) {
      queue.push_back(it->second.front());
      // The last answer stays in the script, so a repeated try meets the same answer again.
      if (it->second.size() > 1) it->second.pop_front();
    } else {
      // A command without a script entry fails. "FTSUB" depends on this: its error replies make
      // SUB a folder.
      queue.push_back(fallback ? fallback(command) : Answer{fw::kErrorReply, "\aUnknown"});
    }
    return 0;
  }
  void StartLogin() override { ++logins; }
  // The limit counts replies handed over, so a listing that kept sending could not hang the test,
  // and a test can halt halfway with a command still unanswered.
  void Pump(fw::Listing& l, int limit = 500) {
    while (!queue.empty() && limit-- > 0) {
      // Copied and removed before OnReply, because OnReply may call Command, which appends to this
      // same queue.
      Answer a = queue.front();
      queue.pop_front();
      l.OnReply(a.kind, a.text);
    }
  }
  int Count(const std::string& command) const { return static_cast<int>(std::count(sent.begin(), sent.end(), command)); }
};

// A small controller: drives B and C, B:\ current, C:\DATA with a file and a subfolder.
ScriptPort Controller() {
  ScriptPort p;
  p.script["FP"] = {{fw::kPlain, "BC"}};
  // This is the folder the listing must give back at its end, hence the "FVCB:\" entry below.
  p.script["FVG"] = {{fw::kPlain, "=B:\\"}};
  // Scripted in both spellings, so a test may ask for the folder in either case without running
  // into the error reply for unknown commands.
  p.script["FVCC:\\DATA"] = {{fw::kPlain, " "}};
  p.script["FVCc:\\data"] = {{fw::kPlain, " "}};
  p.script["FVCB:\\"] = {{fw::kPlain, " "}};
  p.script["FS"] = {{fw::kPlain, "=5000"}};
  p.script["FVF*.* $11"] = {{fw::kPlain, "=."}};
  // One entry for each FVN; after SUB the error reply repeats, which marks the end of the folder.
  p.script["FVN"] = {{fw::kPlain, "=.."}, {fw::kPlain, "=A.TXT"}, {fw::kPlain, "=SUB"}, {fw::kErrorReply, "\aEnd"}};
  p.script["FTA.TXT"] = {{fw::kPlain, "=12,07.01.2026,09:05:00"}};
  return p;
}

TEST(Listing, ListsTheRequestedFolderAndGivesTheControllerItsFolderBack) {
  ScriptPort p = Controller();
  fw::Listing l(p);
  l.Start("c:\\data");
  p.Pump(l);
  EXPECT_FALSE(l.Running());
  EXPECT_EQ(l.AbortCode(), 0);
  ASSERT_EQ(l.Items().size(), 2u);
  // SUB arrived after A.TXT but stands first, since the finished list is sorted with folders in
  // front.
  EXPECT_EQ(l.Items()[0].name, "SUB");
  EXPECT_TRUE(l.Items()[0].folder) << "three failed FT and it is a folder";
  EXPECT_EQ(l.Items()[1].name, "A.TXT");
  EXPECT_EQ(l.Items()[1].info.size, 12u);
  EXPECT_EQ(p.Count("FTSUB"), 3);
  // Three calls bring "..", A.TXT and SUB, three more get the error reply.
  EXPECT_EQ(p.Count("FVN"), 3 + 3) << "the end costs three tries";
  EXPECT_EQ(p.sent.back(), "FVCB:\\");
  // "BC" gives the two drive roots, and the requested folder is added below its own drive.
  EXPECT_EQ(l.Folders(), (std::vector<std::string>{"B:\\", "C:\\", "C:\\DATA"}));
  EXPECT_EQ(l.SelectedFolder(), "C:\\DATA");
  EXPECT_EQ(l.FreeBytes(), 5000u);
  // The count includes the folder SUB, while the 12 bytes come from A.TXT alone.
  EXPECT_EQ(fw::TotalText(l.Items(), l.FreeBytes()), "Total  2 file(s), 12 byte(s), 5000 byte(s) free");
}

TEST(Listing, HostileNamesAreLeftOut) {
  ScriptPort p = Controller();
  // Only the first spelling of a name is kept: A.TXT equals a.txt when case is ignored, so it is
  // refused as a duplicate. The ".." is skipped without being reported as refused.
  p.script["FVN"] = {{fw::kPlain, "=..\\..\\EVIL"}, {fw::kPlain, "=a.txt"}, {fw::kPlain, "=A.TXT"},
                     {fw::kPlain, "=X\rY"},          {fw::kPlain, "=.."},   {fw::kErrorReply, "\aEnd"}};
  p.script["FTa.txt"] = {{fw::kPlain, "=1,01.01.2020,00:00:00"}};
  fw::Listing l(p);
  l.Start("");
  p.Pump(l);
  ASSERT_EQ(l.Items().size(), 1u);
  EXPECT_EQ(l.Items()[0].name, "a.txt");
  // Refused names are kept as received and in order of arrival.
  EXPECT_EQ(l.Refused(), (std::vector<std::string>{"..\\..\\EVIL", "A.TXT", "X\rY"}));
  for (const auto& c : p.sent) EXPECT_EQ(c.find("EVIL"), std::string::npos) << "no command about a refused name";
  EXPECT_EQ(l.SelectedFolder(), "B:\\") << "an empty request lists the current folder";
}

TEST(Listing, FailuresEndInTheirAbortCodes) {
  struct Case {
    const char* name;
    // Changes one thing in a fresh Controller(), so a case's abort code comes from that change
    // alone.
    std::function<void(ScriptPort&)> spoil;
    int code;
    // Expected StartLogin calls. A dead link ends with the same code 2 as a time-out, and the
    // login is what tells them apart.
    int logins;
  } cases[] = {
      {"error replies", [](ScriptPort& p) { p.script["FS"] = {{fw::kErrorReply, "\aX"}}; }, 1, 0},
      {"time-outs", [](ScriptPort& p) { p.script["FVG"] = {{fw::kTimeout, " "}}; }, 2, 0},
      {"dead link", [](ScriptPort& p) { p.script["FP"] = {{fw::kDeadLink, " "}}; }, 2, 1},
      {"bad replies", [](ScriptPort& p) { p.script["FP"] = {{fw::kPlain, "B:"}}; }, 4, 0},
      {"a next entry without =", [](ScriptPort& p) { p.script["FVN"] = {{fw::kPlain, "junk"}}; }, 4, 0},
      {"bad time", [](ScriptPort& p) { p.script["FTA.TXT"] = {{fw::kPlain, "=1,99.1.2020,0:0:0"}}; }, 4, 0},
      {"not accepted", [](ScriptPort& p) { p.refuseAfter = 4; }, 5, 0},
  };
  for (auto& c : cases) {
    ScriptPort p = Controller();
    c.spoil(p);
    fw::Listing l(p);
    l.Start("C:\\DATA");
    p.Pump(l);
    // This must hold for the refused command too, where no further reply comes to end the listing.
    EXPECT_FALSE(l.Running()) << c.name;
    EXPECT_EQ(l.AbortCode(), c.code) << c.name;
    EXPECT_EQ(p.logins, c.logins) << c.name;
    EXPECT_FALSE(fw::Listing::AbortText(c.code).empty()) << c.name;
  }
  // A try that fails once and then succeeds is no failure.
  ScriptPort p = Controller();
  // The first FS times out and the second try gets "=$10". The "$" marks hexadecimal, so the free
  // bytes are 16.
  p.script["FS"] = {{fw::kTimeout, " "}, {fw::kPlain, "=$10"}};
  fw::Listing l(p);
  l.Start("C:\\DATA");
  p.Pump(l);
  EXPECT_EQ(l.AbortCode(), 0);
  EXPECT_EQ(l.FreeBytes(), 16u);
}

TEST(Listing, StopWaitsForTheReplyOnItsWay) {
  ScriptPort p = Controller();
  fw::Listing l(p);
  l.Start("C:\\DATA");
  p.Pump(l, 3);  // FP, FVG, FVC answered; FS in flight
  ASSERT_TRUE(l.Pending());
  // With a reply still due, Stop only moves the state to Abort; Running stays true until that
  // reply has been taken.
  l.Stop();
  EXPECT_TRUE(l.Running());
  EXPECT_EQ(l.CurrentState(), fw::Listing::State::Abort);
  p.Pump(l);
  EXPECT_FALSE(l.Running());
  EXPECT_EQ(l.AbortCode(), 3);
  EXPECT_TRUE(fw::Listing::AbortText(3).empty()) << "a stop shows nothing";
  // FS was already out when Stop came. Not even the FVC that gives the controller its folder back
  // follows it.
  EXPECT_EQ(p.sent.back(), "FS") << "nothing sent after the stop";
}

TEST(Listing, SortsFoldersFirstAndReversesExactly) {
  // The info fields are size, day, month, year, hour, minute, second.
  std::vector<fw::Item> items = {{"b.txt", false, {30, 1, 1, 2020, 0, 0, 0}},
                                 {"A.TXT", false, {200, 2, 1, 2020, 0, 0, 0}},
                                 {"SUB", true, {}},
                                 {"c.txt", false, {4, 1, 1, 2019, 0, 0, 0}}};
  // Captures items by reference, so each call shows the order left by the latest Sort.
  auto names = [&] {
    std::string s;
    for (auto& i : items) s += i.name + " ";
    return s;
  };
  // As text the order would be 200, 30, 4; as numbers it is 4, 30, 200.
  fw::Sort(items, fw::Column::Size, true);
  EXPECT_EQ(names(), "SUB c.txt b.txt A.TXT ") << "sizes as numbers";
  fw::Sort(items, fw::Column::Name, true);
  EXPECT_EQ(names(), "SUB A.TXT b.txt c.txt ");
  fw::Sort(items, fw::Column::Date, false);
  EXPECT_EQ(names(), "A.TXT b.txt c.txt SUB ") << "descending puts folders last";
  // Relies on the order of the date sort above: items[0] is A.TXT with 200 bytes, items[3] is SUB,
  // which counts as a file but adds no bytes.
  EXPECT_EQ(fw::SelectedText({&items[0], &items[3]}), "Selected  2 file(s), 200 byte(s)");

  // A drive root already ends in a backslash, so none is added; other folders get one.
  EXPECT_EQ(fw::ControllerPath("C:\\", "X"), "C:\\X");
  EXPECT_EQ(fw::ControllerPath("C:\\DATA", "X"), "C:\\DATA\\X");
  EXPECT_EQ(fw::ParentFolder("C:\\DATA\\SUB"), "C:\\DATA");
  EXPECT_EQ(fw::ParentFolder("C:\\DATA"), "C:\\");
  // An empty result means that there is no parent above a drive root.
  EXPECT_EQ(fw::ParentFolder("C:\\"), "");
}

// The simulated controller's interpreter answers the commands.
struct SimPort : fw::CommandPort {
  sim::Controller& c;
  std::deque<Answer> queue;
  // Only a reference is kept, so the controller must outlive the port.
  explicit SimPort(sim::Controller& controller) : c(controller) {}
  int Command(int, const std::string& command, unsigned) override {
    const sim::Reply r = c.Execute(sim::Transport::Udp, command);
    // Whatever is not an error goes on as a plain reply; time-outs and dead links cannot come from
    // this port and are left to ScriptPort.
    queue.push_back({r.kind == sim::Reply::Kind::Error ? fw::kErrorReply : fw::kPlain, r.text});
    return 0;
  }
  void StartLogin() override {}
  void Pump(fw::Listing& l) {
    for (int n = 0; !queue.empty() && n < 1000; ++n) {
      Answer a = queue.front();
      queue.pop_front();
      l.OnReply(a.kind, a.text);
    }
  }
};

TEST(Listing, AgainstTheSimulatedController) {
  sim::Options o;
  o.tftpPort = 0;
  simtest::SimFixture s(o);
  ASSERT_TRUE(s.started) << s.error;
  fs::create_directories(s.drives / "C/DATA/SUB");
  // The temporary stream closes at the end of the statement, so all five bytes are on disk before
  // the listing asks for the size.
  std::ofstream(s.drives / "C/DATA/LOG.TXT") << "12345";
  SimPort p(*s.controller);
  fw::Listing l(p);
  l.Start("C:\\DATA");
  p.Pump(l);
  EXPECT_EQ(l.AbortCode(), 0);
  ASSERT_EQ(l.Items().size(), 2u);
  EXPECT_TRUE(l.Items()[0].folder);
  EXPECT_EQ(l.Items()[0].name, "SUB");
  EXPECT_EQ(l.Items()[1].name, "LOG.TXT");
  EXPECT_EQ(l.Items()[1].info.size, 5u);
  // Asked past the listing, straight from the interpreter, so it shows the controller's own state.
  EXPECT_EQ(s.controller->Execute(sim::Transport::Udp, "FVG").text, "=B:\\") << "the current folder is given back";
  EXPECT_GT(l.FreeBytes(), 0u);
}

}  // namespace
