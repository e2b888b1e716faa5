// The CI terminal without its screen: the command history, the output text with its line
// continuation, and the link that sends each line with the terminal's time-out. Replies come to
// a window target of the terminal on the thread that made it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "onlineaccess/interface_ci.h"
#include "plat/messages.h"

namespace panel {

class TerminalHost {
 public:
  virtual ~TerminalHost() = default;
  virtual void Beep() = 0;  // 500 Hz, 500 ms
  // The output, the history or the command field changed.
  virtual void Changed() = 0;
  virtual void FocusCommand() = 0;
  virtual void CloseFrame() = 0;
};

// The output field keeps at most this much before an append cuts it back.
inline constexpr std::size_t kTerminalKeep = 24000;
inline constexpr std::size_t kTerminalCutTo = 23000;

// The registered message the terminal posts to itself when the link is dead.
unsigned TerminalDeadMessage();

class Terminal {
 public:
  Terminal(TerminalHost& host, plat::HWND owner, const std::string& connection);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The initial update: false (the frame is closed) when the login fails.
  bool Open();

  // Send (or Enter) with the command field's text. A text with CR, LF or NUL would break the
  // line's framing: it is not sent.
  void Send();
  void Login();  // the Login button, Ctrl+T and the dead link
  void Clear();

  // The command field as typed.
  void SetCommandText(std::string text);
  const std::string& CommandText() const { return command_; }
  const std::vector<std::string>& History() const { return history_; }
  int SelectedHistory() const { return selected_; }
  const std::string& Output() const { return output_; }
  bool ContinueLineForTesting() const { return continueLine_; }
  plat::HWND Window() const { return window_; }
  CInterfaceCI& Link() { return *link_; }

  // Appends to the output, cutting the oldest text back first when it holds too much.
  void Append(const std::string& text);

 private:
  plat::LRESULT OnMessage(const plat::Message& m);
  void OnReply(const plat::Message& m);

  TerminalHost& host_;
  std::unique_ptr<CInterfaceCI> link_;
  plat::HWND window_ = 0;
  unsigned replyMsg_ = 0;
  std::string command_;
  std::vector<std::string> history_;
  int selected_ = -1;
  std::string output_;
  bool continueLine_ = true;
  // The field was typed into since the last send: a prompt's reply keeps what was typed ahead.
  bool typedSinceSend_ = false;
};

}  // namespace panel
