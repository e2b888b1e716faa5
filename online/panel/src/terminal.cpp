#include "panel/terminal.h"

#include <algorithm>

#include "access/kobalink.h"

namespace panel {

unsigned TerminalDeadMessage() {
  static const unsigned msg = plat::RegisterWindowMessage("ZVK4CI_XKJ_Dead_Msg");
  return msg;
}

Terminal::Terminal(TerminalHost& host, plat::HWND owner, const std::string& connection) : host_(host) {
  window_ = plat::CreateWindowTarget([this](const plat::Message& m) { return OnMessage(m); });
  link_ = std::make_unique<CInterfaceCI>(owner, connection);
  replyMsg_ = link_->CIWindowMsg();
  TerminalDeadMessage();
}

Terminal::~Terminal() {
  plat::DestroyWindowTarget(window_);
  link_.reset();
}

bool Terminal::Open() {
  if (link_->StartLogin(window_, 0, 1) != 1) {
    host_.CloseFrame();
    return false;
  }
  return true;
}

void Terminal::Append(const std::string& text) {
  if (output_.size() > kTerminalKeep) output_.erase(0, output_.size() - kTerminalCutTo);
  output_ += text;
}

void Terminal::SetCommandText(std::string text) {
  if (text == command_) return;
  command_ = std::move(text);
  typedSinceSend_ = true;
}

void Terminal::Send() {
  const std::string line = command_;
  typedSinceSend_ = false;
  const auto it = std::find(history_.begin(), history_.end(), line);
  if (it != history_.end()) {
    selected_ = static_cast<int>(it - history_.begin());
  } else {
    history_.insert(history_.begin(), line);
    selected_ = 0;
  }
  if (!continueLine_) Append("\r\n");
  Append(line);
  // The library would cut the text at a NUL and refuses CR; an LF would end the line early.
  if (line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos)
    link_->TerminalCommand(window_, 0, line.c_str());
  host_.Changed();
  host_.FocusCommand();
}

void Terminal::Login() {
  if (!continueLine_) Append("\r\n");
  link_->StartLogin(window_, 0, 1);
  continueLine_ = true;
  host_.Changed();
  host_.FocusCommand();
}

void Terminal::Clear() {
  output_.clear();
  continueLine_ = true;
  host_.Changed();
  host_.FocusCommand();
}

plat::LRESULT Terminal::OnMessage(const plat::Message& m) {
  if (m.msg == replyMsg_)
    OnReply(m);
  else if (m.msg == TerminalDeadMessage())
    Login();
  return 0;
}

void Terminal::OnReply(const plat::Message& m) {
  const auto low = static_cast<plat::Atom>(m.wParam & 0xFFFF);
  const auto flags = static_cast<std::uint32_t>(m.wParam & 0xFFFF0000u);
  std::string appended;
  if (flags == 0) {
    auto text = low ? plat::GetAtomName(low) : std::optional<std::string>(std::string());
    if (!text) {
      plat::DeleteAtom(low);
      return;
    }
    appended = text->substr(0, 255);
  } else if (flags == kobalink::kReplyError) {
    host_.Beep();
    appended = "<= ERROR";
  } else if (flags == kobalink::kReplyTimeout) {
    host_.Beep();
    appended = "<= TIME-OUT";
  } else if (flags & kobalink::kReplyDeadLink) {
    plat::PostMessage(window_, TerminalDeadMessage(), 0, 0);
  } else {
    host_.Beep();
    appended = "<= ???";
  }
  Append(appended);
  // A ":" at the end: the controller asks for input on the same line.
  continueLine_ = !appended.empty() && appended.back() == ':';
  // The sent line makes way for the answer; keys typed since stay.
  if (continueLine_ && !typedSinceSend_) command_.clear();
  if (low) plat::DeleteAtom(low);
  host_.Changed();
}

}  // namespace panel
