// The binding against the real library file in a program folder of the test's own, and against
// a library that lacks exports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "onlineaccess/interface_ci.h"
#include "plat/messages.h"
#include "plat/resources.h"
#include "plat/udp.h"
#include "online_sim.h"
#include "sim/controller.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Answers each message box at once and records its text. The handler captures this, so the object
// must outlive the windows under test and is declared before them.
struct Boxes {
  Boxes() {
    plat::SetMessageBoxHandler([this](std::string_view text, std::string_view, unsigned flags) {
      texts.emplace_back(text);
      EXPECT_EQ(flags & plat::MB_ICONMASK, plat::MB_ICONSTOP);
      return plat::IDOK;
    });
  }
  // Takes the handler away before texts is destroyed, so a later box does not write into a dead
  // object.
  ~Boxes() { plat::SetMessageBoxHandler({}); }
  std::vector<std::string> texts;
};

// A program folder of its own: the settings file and the libraries the test puts there.
struct ProgramFolder {
  ProgramFolder() {
    char tmpl[] = "/tmp/zvk-ciaccess-XXXXXX";
    dir = mkdtemp(tmpl);
    core::SetProgramFolder(dir.string());
  }
  // Declared first in each test, the folder goes last, after the windows have released the library
  // file.
  ~ProgramFolder() {
    core::SetProgramFolder(ZVK_PROGRAM_DIR);
    std::error_code ec;
    // The form with an error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir, ec);
  }
  // A library with the platform libraries a program folder holds beside it.
  void Library(const std::string& name, const fs::path& from) {
    fs::copy_file(from, dir / name);
    for (const char* lib : {"libplat.so", "libplat_ui.so"}) {
      // A second library in the same folder finds the links in place; the error code keeps that
      // from throwing.
      std::error_code ec;
      fs::create_symlink(fs::path(ZVK_PROGRAM_DIR) / lib, dir / lib, ec);
    }
  }
  // Replaces the whole settings file. It takes effect at the next load, so only after the live
  // windows are gone.
  void Suffix(const std::string& s) {
    std::ofstream(dir / "ZVK.INI") << "[PREFERENCES]\nRESOURCE_DLL=" << s << "\n";
  }
  fs::path dir;
};

const fs::path kRealLibrary = fs::path(ZVK_PROGRAM_DIR) / "Kobalink.so";
const fs::path kPartialLibrary = fs::path(CIACCESS_PARTIAL_LIBRARY);

using onlinetest::Sim;

// The reply of one command sent from this thread.
std::optional<std::string> Ask(CInterfaceCI& ci, const char* command) {
  // Sends with cookie 9 and reads this thread's queue until the message with that cookie in lParam
  // arrives. The low word of wParam is the atom of the text; a high word other than zero counts as
  // failure. A failure, a refused send and the deadline give nullopt, while an atom of 0 gives an
  // empty text.
  unsigned msg = ci.CIWindowMsg();
  if (ci.CICommandThread(plat::CurrentThreadId(), 9, command, 3000) != 0) return std::nullopt;
  // Longer than the 3000 ms given to the command, so the library's own timeout can report first.
  auto until = std::chrono::steady_clock::now() + 10s;
  plat::Message m;
  while (std::chrono::steady_clock::now() < until) {
    if (!plat::GetMessage(m, 100ms)) continue;
    if (m.hwnd != 0) {
      plat::DispatchMessage(m);
      continue;
    }
    if (m.msg != msg) continue;
    if (m.lParam != 9) {  // the login's own report
      auto atom = static_cast<plat::Atom>(m.wParam & 0xFFFF);
      // Unwanted reports bring an atom too, and it would stay in the table if the receiver did not
      // delete it.
      if (atom && (m.wParam >> 16) == 0) plat::DeleteAtom(atom);
      continue;
    }
    if ((m.wParam >> 16) != 0) return std::nullopt;
    auto atom = static_cast<plat::Atom>(m.wParam & 0xFFFF);
    std::string text = atom ? plat::GetAtomName(atom).value_or("") : "";
    if (atom) plat::DeleteAtom(atom);
    return text;
  }
  return std::nullopt;
}

TEST(InterfaceCI, WithoutLibraryEveryWindowSaysSoAndForwardersAreSafe) {
  ProgramFolder folder;
  Boxes boxes;
  {
    // The first finds no file, the second only sees the null library; both show the box and both
    // count.
    CInterfaceCI a(5, "TCPIP 127.9.0.1");
    CInterfaceCI b(5, "TCPIP 127.9.0.1");
    EXPECT_FALSE(CInterfaceCI::LibraryLoaded());
    EXPECT_EQ(CInterfaceCI::UserCountForTesting(), 2);
    ASSERT_EQ(boxes.texts.size(), 2u);
    for (auto& t : boxes.texts) EXPECT_EQ(t, "Cannot load communication library\n  (Kobalink.DLL).");
    EXPECT_EQ(a.ConnectResult(), 2);
    // Unbound values.
    EXPECT_EQ(a.StartLogin(0, 0, 1), -1);
    EXPECT_EQ(a.IsLockedByPassword(), 1);
    EXPECT_EQ(a.CIWindowMsg(), static_cast<unsigned>(-1));
    EXPECT_EQ(a.CICommandThread(1, 0, "L?", 100), 2);
    EXPECT_EQ(a.CICommand(1, 0, "L?", 100), 2);
    EXPECT_EQ(a.TerminalCommand(1, 0, "L?"), 2);
    EXPECT_EQ(a.CIBinaryCommandThread(1, 0, nullptr, 0, 100, nullptr, 0), 2);
    EXPECT_EQ(a.FileTransferStart(1, "/tmp/x", "B:\\X", 0), 4);
    // Seeded so that the check below shows the number is left alone when the export is unbound.
    int number = 77;
    EXPECT_EQ(a.RemoteKernelVersion(&number), "");
    EXPECT_EQ(number, 77);
    EXPECT_EQ(a.RemoteKernelPlatform(), "");
    EXPECT_EQ(a.RemoteKernelRunFile(), "");
    EXPECT_EQ(a.IsActive(), 0);
    EXPECT_EQ(a.IsInIOMode(), 0);
    EXPECT_EQ(a.CanTransferFiles(), 0);
    EXPECT_EQ(a.RemoteProjectBuildDate(), 0);
    EXPECT_EQ(a.RemotePlatformClass(), 1);
    a.Logout();
    a.FileTransferCancel();
  }
  EXPECT_EQ(CInterfaceCI::UserCountForTesting(), 0);
}

TEST(InterfaceCI, IncompleteLibraryKeepsWhatWasBound) {
  ProgramFolder folder;
  folder.Library("Kobalink.so", kPartialLibrary);
  Boxes boxes;
  CInterfaceCI a(5, "TCPIP 127.9.0.1");
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Incomplete communication library\n  (Kobalink.DLL).");
  EXPECT_TRUE(CInterfaceCI::LibraryLoaded());
  // ZVK4CIWindowMsg, Connect and Disconnect; the fourth name, StartLogin, is missing.
  EXPECT_EQ(CInterfaceCI::BoundExportsForTesting(), 3);
  EXPECT_EQ(a.CIWindowMsg(), 0xC123u);  // bound before the gap
  EXPECT_EQ(a.StartLogin(0, 0, 1), -1);  // the gap itself
  EXPECT_EQ(a.IsLockedByPassword(), 1);
  EXPECT_EQ(a.ConnectResult(), 2);  // Connect is not called on an incomplete library

  // A second window tries the binding again, says so too and does not connect either.
  CInterfaceCI b(5, "TCPIP 127.9.0.1");
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[1], "Incomplete communication library\n  (Kobalink.DLL).");
  // Binding restarts the count, so it is 3 and not 6.
  EXPECT_EQ(CInterfaceCI::BoundExportsForTesting(), 3);
  EXPECT_EQ(b.ConnectResult(), 2);
  EXPECT_EQ(b.CIWindowMsg(), 0xC123u);
}

TEST(InterfaceCI, SuffixWithoutSuchLibraryFallsBackToThePlainName) {
  ProgramFolder folder;
  folder.Library("Kobalink.so", kRealLibrary);
  folder.Suffix("DEU");
  Boxes boxes;
  {
    CInterfaceCI a(5, "TCPIP 127.9.0.1");
    EXPECT_EQ(CInterfaceCI::LoadedLibraryPathForTesting(), (folder.dir / "Kobalink.so").string());
    EXPECT_EQ(CInterfaceCI::BoundExportsForTesting(), 29);
  }
  // With the suffixed one present, it wins.
  folder.Library("KobalinkDEU.so", kRealLibrary);
  {
    // The window above was the last, so its end unloaded the library and this one searches again.
    CInterfaceCI a(5, "TCPIP 127.9.0.1");
    EXPECT_EQ(CInterfaceCI::LoadedLibraryPathForTesting(), (folder.dir / "KobalinkDEU.so").string());
  }
  // A suffix that would leave the folder is not followed.
  folder.Suffix("/../../tmp/x");
  {
    // The suffix turns the first candidate into Kobalink/../../tmp/x.so below the folder; the two
    // dots make LoadLibrary skip it.
    CInterfaceCI a(5, "TCPIP 127.9.0.1");
    EXPECT_EQ(CInterfaceCI::LoadedLibraryPathForTesting(), (folder.dir / "Kobalink.so").string());
  }
  // No box at all also means that each Connect gave 0, although no simulator runs here.
  EXPECT_TRUE(boxes.texts.empty());
}

TEST(InterfaceCI, RefusedConnectShowsItsMessage) {
  ProgramFolder folder;
  folder.Library("Kobalink.so", kRealLibrary);
  Boxes boxes;
  // The text is not empty, so the box holds the bad parameter line alone, without the hint about
  // the link method.
  CInterfaceCI a(5, "NOSUCH 1");
  EXPECT_EQ(a.ConnectResult(), 2);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Invalid parameter passed to Kobalink library.");
  // The export is bound here, so this 2 comes from the library and not from the fallback.
  EXPECT_EQ(a.CICommandThread(plat::CurrentThreadId(), 0, "L?", 100), 2);
}

TEST(InterfaceCI, TwoWindowsShareOneLinkAndTheLastFreesTheLibrary) {
  ProgramFolder folder;
  folder.Library("Kobalink.so", kRealLibrary);
  Sim s(11);
  ASSERT_TRUE(s.started) << s.error;
  Boxes boxes;
  auto first = std::make_unique<CInterfaceCI>(5, s.Connection());
  ASSERT_EQ(first->ConnectResult(), 0);
  auto second = std::make_unique<CInterfaceCI>(5, s.Connection());
  ASSERT_EQ(second->ConnectResult(), 0);
  EXPECT_EQ(CInterfaceCI::UserCountForTesting(), 2);
  // Only the first window logs in; the second uses that login after the first is gone.
  ASSERT_EQ(first->StartLogin(0, plat::CurrentThreadId(), 1), 1);
  EXPECT_EQ(first->RemoteKernelPlatform(), "QXW2");
  EXPECT_EQ(first->RemotePlatformClass(), 0);
  int number = 0;
  EXPECT_EQ(first->RemoteKernelVersion(&number), "V2.25");
  // Major version in the high byte, minor in the low one: V2.25 is 537.
  EXPECT_EQ(number, 2 * 256 + 25);
  EXPECT_EQ(first->RemoteKernelRunFile(), "B:\\PROJECT.RUN");
  EXPECT_EQ(first->UsedCommPlatform(), 2);
  // Login messages of the first window's login are drained by Ask.
  first.reset();
  EXPECT_TRUE(CInterfaceCI::LibraryLoaded());
  // The first window's Disconnect gave back one of two references, so the link still answers.
  auto reply = Ask(*second, "LB");
  ASSERT_TRUE(reply.has_value()) << "the link closed with the first window";
  EXPECT_EQ(reply->substr(0, 1), "=");
  second.reset();
  EXPECT_FALSE(CInterfaceCI::LibraryLoaded());
  EXPECT_EQ(CInterfaceCI::BoundExportsForTesting(), 0);
  EXPECT_TRUE(boxes.texts.empty());
}

// The link the windows hold is asked as it is, without a Connect: one with another connection
// text is refused while the link is held, and a question must not load the library either.
TEST(InterfaceCI, TheHeldLinkIsAskedWithoutJoiningIt) {
  ProgramFolder folder;
  folder.Library("Kobalink.so", kRealLibrary);
  // One case for each kind of link: UDP has to report 2, the pseudo terminal 1.
  const struct {
    onlinetest::Link link;
    int platform;
  } kCases[] = {{onlinetest::Link::Udp, 2}, {onlinetest::Link::Pty, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.platform);
    Sim s(13, {}, c.link);
    ASSERT_TRUE(s.started) << s.error;
    Boxes boxes;
    EXPECT_EQ(CInterfaceCI::HeldCommPlatform(), 0);
    EXPECT_EQ(CInterfaceCI::HeldLinkIsActive(), 0);
    EXPECT_FALSE(CInterfaceCI::LibraryLoaded()) << "asking loads nothing";
    auto window = std::make_unique<CInterfaceCI>(5, s.Connection());
    ASSERT_EQ(window->ConnectResult(), 0);
    EXPECT_EQ(CInterfaceCI::HeldCommPlatform(), c.platform);
    EXPECT_EQ(CInterfaceCI::UserCountForTesting(), 1) << "asking joins nothing";
    {
      // A text of the other kind than the held link, so it differs in both cases.
      CInterfaceCI other(5, c.link == onlinetest::Link::Udp ? "COM9 9600" : "TCPIP 127.0.0.9");
      EXPECT_EQ(other.ConnectResult(), 1);
      ASSERT_EQ(boxes.texts.size(), 1u);
      EXPECT_EQ(boxes.texts[0], "Kobalink library is busy.");
    }
    // The refused window ended without Disconnect because its result was 1.
    EXPECT_EQ(CInterfaceCI::HeldCommPlatform(), c.platform) << "the refused one took nothing away";
    // Ending the link here lets the next case connect with another text.
    window.reset();
    EXPECT_EQ(CInterfaceCI::HeldCommPlatform(), 0);
  }
}

TEST(InterfaceCI, CommandEchoDefaultsToTheCommand) {
  ProgramFolder folder;
  folder.Library("Kobalink.so", kRealLibrary);
  Sim s(12);
  ASSERT_TRUE(s.started) << s.error;
  Boxes boxes;
  CInterfaceCI ci(5, s.Connection());
  ASSERT_EQ(ci.StartLogin(0, plat::CurrentThreadId(), 1), 1);
  // Ask gives no echo, so the null default is replaced by the command on the way to the library.
  auto reply = Ask(ci, "L?");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->substr(0, 5), "QXW2,");
}

// QX and QXW3 are near misses of listed words and guard against prefix matching.
TEST(InterfaceCI, PlatformClass) {
  struct Case {
    const char* word;
    int cls;
  } cases[] = {{"TQ1Y", 1}, {"tq2y", 1}, {"TQ0Y", 0}, {"QXW", 0}, {"qxw2", 0}, {"QXWX", 0},
               {"", 1},     {"QXW3", 1}, {"QX", 1}};
  for (auto& c : cases) EXPECT_EQ(PlatformClassOf(c.word), c.cls) << c.word;
}

}  // namespace
