/*
 * Turns the library's window messages into a blocking call. KobalinkLink::Connect builds an
 * InterfaceCI and keeps it only when the constructor reports kCreateOk. Command sends its text
 * under a new tag and runs the pump until AppMessage, reached through the owner window's target,
 * has filled reply_ and status_. A pump passed in must therefore get that window's messages
 * dispatched, or the wait ends in the timeout.
 */
#include "busconfig/interface_ci.h"

#include <cstring>
#include <vector>

#include "access/kobalink.h"
#include "busconfig/project_files.h"
#include "busconfig/tpstring.h"
#include "plat/process.h"

namespace busconfig {

struct InterfaceCI::Library {
  plat::DynamicLibrary file;
  kobalink::ZVK4CIWindowMsgFn windowMsg = nullptr;
  kobalink::ConnectFn connect = nullptr;
  kobalink::StartLoginFn startLogin = nullptr;
  kobalink::LoginResultFn loginResult = nullptr;
  kobalink::DisconnectFn disconnect = nullptr;
  kobalink::CICommandFn command = nullptr;
};

const char* CreateStatusKey(int status) {
  switch (status) {
    case kCreateNoLibrary: return "NoDll";
    case kCreateMissingExport: return "FormatDll";
    case kCreateNoConnect: return "ComOpenError";
    case kCreateNoLogin: return "LoginError";
    default: return "";
  }
}

namespace {
void DefaultPump(std::chrono::milliseconds time) {
  plat::Message m;
  if (plat::GetMessage(m, time) && m.hwnd != 0) plat::DispatchMessage(m);
}
}  // namespace

// Before each step status already holds that step's failure, so an early return leaves the right
// code. A half-built object still cleans up in the destructor and can give its LibraryError.
InterfaceCI::InterfaceCI(const std::string& libraryPath, int loginMode, const std::string& connection, int& status,
                         Pump pump)
    : lib_(std::make_unique<Library>()), pump_(pump ? std::move(pump) : Pump(DefaultPump)) {
  status = kCreateNoLibrary;
  if (!lib_->file.Load(libraryPath)) return;
  status = kCreateMissingExport;
  auto& l = *lib_;
  l.windowMsg = l.file.Get<kobalink::ZVK4CIWindowMsgFn>("ZVK4CIWindowMsg");
  l.connect = l.file.Get<kobalink::ConnectFn>("Connect");
  l.startLogin = l.file.Get<kobalink::StartLoginFn>("StartLogin");
  l.loginResult = l.file.Get<kobalink::LoginResultFn>("LoginResult");
  l.disconnect = l.file.Get<kobalink::DisconnectFn>("Disconnect");
  l.command = l.file.Get<kobalink::CICommandFn>("CICommand");
  if (!l.windowMsg || !l.connect || !l.startLogin || !l.loginResult || !l.disconnect || !l.command) return;
  owner_ = plat::CreateWindowTarget([this](const plat::Message& m) -> plat::LRESULT {
    AppMessage(m);
    return 0;
  });
  status = kCreateNoConnect;
  char text[256] = {};
  // Copies at most 255 characters; the zeroed array supplies the terminator that strncpy leaves
  // out on a full copy.
  std::strncpy(text, connection.c_str(), sizeof text - 1);
  if (l.connect(owner_, text) != 0) return;
  connected_ = true;
  status = kCreateNoLogin;
  if (l.startLogin(owner_, 0, loginMode) != 1) return;
  char result[256] = {};
  l.loginResult(result);
  loginResult_ = result;
  // Set only after the login: while it is 0, AppMessage takes nothing as a reply.
  replyMessage_ = l.windowMsg();
  status = kCreateOk;
}

const std::string& InterfaceCI::LibraryError() const { return lib_->file.Error(); }

InterfaceCI::~InterfaceCI() {
  // From here AppMessage takes no more replies. Disconnect must run before the unload, as its
  // pointer leads into the library; the window the library was given goes last.
  replyMessage_ = 0;
  if (lib_->file.Loaded()) {
    if (connected_ && lib_->disconnect) lib_->disconnect();
    lib_->file.Unload();
  }
  if (owner_ != 0) plat::DestroyWindowTarget(owner_);
}

bool InterfaceCI::AppMessage(const plat::Message& m) {
  if (replyMessage_ == 0 || m.msg != replyMessage_ || m.lParam == 0) return false;
  // The low word of wParam is the atom holding the text, the bits above it are the status: 0x1C005
  // gives atom 0xC005 and status 0x10000, kStatusErrorReply.
  const auto atom = static_cast<plat::Atom>(m.wParam & 0xFFFF);
  std::string text;
  if (atom != 0) {
    text = plat::GetAtomName(atom).value_or(std::string());
    // Deleted before the tag is compared, so a late reply does not leave its atom behind.
    plat::DeleteAtom(atom);
  }
  // A reply to an earlier command that gave up waiting: not this command's answer.
  if (static_cast<std::uint32_t>(m.lParam) != tag_) return true;
  status_ = static_cast<std::uint32_t>(m.wParam & ~plat::WPARAM{0xFFFF});
  text = text.substr(0, 255);
  std::string stripped;
  for (char c : text)
    if (c != '\r') stripped.push_back(c);
  reply_ = stripped;
  return true;
}

void InterfaceCI::Send(std::string_view text) {
  // The copy cuts at 254 characters and adds the terminator, which a string_view need not have.
  const std::string command(text.substr(0, 254));
  lib_->command(owner_, tag_, command.c_str(), 9000, nullptr);
}

std::uint32_t InterfaceCI::Command(std::string_view text, std::string& reply) {
  // Text left from the last command would end the wait at once, since a non-empty reply_ is the
  // sign of an answer.
  reply_.clear();
  // A fresh tag per command, never 0 (the login's own reply carries 0).
  if (++tag_ == 0) tag_ = kFirstTag;
  Send(text);
  const auto start = std::chrono::steady_clock::now();
  while (reply_.empty()) {
    const auto spent = std::chrono::steady_clock::now() - start;
    if (spent > kCommandWait) {
      reply = "  ";
      return kStatusTimeout;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kCommandWait - spent);
    // The cast drops fractions: with 9.5 ms left the pump gets 9 + 1 = 10 ms, and it never gets 0.
    // The cap of 20 ms has reply_ and the time checked again soon.
    pump_(std::min(left + std::chrono::milliseconds(1), std::chrono::milliseconds(20)));
  }
  reply = reply_;
  return status_;
}

// The blank stays when a side is empty: "com3/9600" gives " 9600", and "COM2" without a slash
// gives "COM2 ".
std::string ConnectionText(std::string_view parameter5) {
  const std::string p = UpperCase(parameter5);
  const std::string port = p.substr(0, p.find('/'));
  std::string baud;
  if (const auto slash = p.find('/'); slash != std::string::npos) {
    const std::string field = p.substr(slash + 1, p.find('/', slash + 1) - slash - 1);
    for (const char* rate : {"4800", "9600", "19200", "38400"})
      if (field == rate) baud = rate;
  }
  return (port == "COM1" || port == "COM2" ? port : std::string()) + " " + baud;
}

KobalinkLink::KobalinkLink(std::string libraryPath, std::string parameter5, const Messages& messages, Pump pump)
    : libraryPath_(std::move(libraryPath)),
      parameter5_(std::move(parameter5)),
      messages_(messages),
      pump_(std::move(pump)) {}

KobalinkLink::~KobalinkLink() = default;

bool KobalinkLink::Connect(int loginMode) {
  // An existing link is kept whatever loginMode asks for; another login needs Release first.
  if (ci_) return true;
  int status = 0;
  auto ci = std::make_unique<InterfaceCI>(libraryPath_, loginMode, ConnectionText(parameter5_), status, pump_);
  if (status == kCreateNoLibrary) {
    // The library file and why it could not be loaded; the system's text may name the file first.
    std::string why = ci->LibraryError();
    // FileErrorBox names the path itself, so a leading "<path>: " is cut off to avoid showing it
    // twice.
    if (why.rfind(libraryPath_ + ": ", 0) == 0) why.erase(0, libraryPath_.size() + 2);
    FileErrorBox(messages_, CreateStatusKey(status), libraryPath_,
                 "it could not be loaded (" + (why.empty() ? std::string("no reason given") : why) + ")");
    messages_.prompter.SetBusyCursor(false);
    return false;
  }
  if (status != kCreateOk) {
    messages_.Error(CreateStatusKey(status));
    messages_.prompter.SetBusyCursor(false);
    return false;
  }
  ci_ = std::move(ci);
  return true;
}

std::uint32_t KobalinkLink::Command(std::string_view text, std::string& reply) {
  if (!ci_) {
    reply.clear();
    return kStatusDead;
  }
  return ci_->Command(text, reply);
}

}  // namespace busconfig
