// Scripted stand-ins for the link, the window and the dialogs of the online display.
#pragma once
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "onlinedisplay/modify.h"
#include "onlinedisplay/page.h"
#include "onlinedisplay/poll.h"
#include "plat/resources.h"

namespace displaytest {

// Records what the display and its pages ask of the link, the window and the dialogs, and answers
// from plain fields that a test sets beforehand. Link stands behind a whole display, Owner behind
// a page on its own. Owner holds a Dialogs, so a modify runs from the page through the scripted
// dialog and ends in queued. Nothing here replies to a command: the test hands the reply to the
// page itself. The records grow until a test clears them.
struct Link : onlinedisplay::DisplayLink {
  bool Send(const std::string& command) override {
    // A refused command is not recorded, so sent holds just the commands that were taken. refuse
    // is matched against the whole command text.
    if (refuseAll || refuse.count(command)) return false;
    sent.push_back(command);
    return true;
  }
  std::string Platform() override { return platform; }
  bool CanForceOperands() override { return canForce; }
  void Login() override { ++logins; }
  bool SendForPage(onlinedisplay::Page& page, const std::string& command) override {
    // refuse is not looked at here: only refuseAll turns down a command that a page sends for
    // itself.
    if (refuseAll) return false;
    pageSent.emplace_back(&page, command);
    return true;
  }
  bool SerialLink() override { return serial; }

  std::vector<std::string> sent;
  std::vector<std::pair<onlinedisplay::Page*, std::string>> pageSent;
  bool serial = false;
  std::set<std::string> refuse;
  bool refuseAll = false;
  std::string platform = "QXW";
  bool canForce = true;
  int logins = 0;
};

// Every dialog answered by a script: the answer function edits the dialog and says OK or Cancel.
struct Dialogs : onlinedisplay::ModifyDialogs {
  bool Bit(onlinedisplay::BitDialog& d) override {
    // The copy is taken before the script runs, so the record shows the dialog as the page preset
    // it, not as it was answered.
    bits.push_back(d);
    // Without a script the dialog counts as cancelled.
    return bit ? bit(d) : false;
  }
  bool Operand(onlinedisplay::OperandDialog& d) override {
    operands.push_back(d);
    return operand ? operand(d) : false;
  }
  bool Program(onlinedisplay::ProgramDialog& d) override {
    programs.push_back(d);
    return program ? program(d) : false;
  }
  // No record is kept here, so a script has to check the preset fields itself.
  bool String(onlinedisplay::StringDialog& d) override { return string ? string(d) : false; }
  bool Timer(onlinedisplay::TimerDialog& d) override {
    timers.push_back(d);
    return timer ? timer(d) : false;
  }
  bool TimerWord(onlinedisplay::TimerWordDialog& d) override {
    timerWords.push_back(d);
    // The dialog stays open until its text passes the range check, as on screen.
    return timerWord && timerWord(d) && d.Accept();
  }
  std::function<bool(onlinedisplay::BitDialog&)> bit;
  std::function<bool(onlinedisplay::OperandDialog&)> operand;
  std::function<bool(onlinedisplay::ProgramDialog&)> program;
  std::function<bool(onlinedisplay::StringDialog&)> string;
  std::function<bool(onlinedisplay::TimerDialog&)> timer;
  std::function<bool(onlinedisplay::TimerWordDialog&)> timerWord;
  std::vector<onlinedisplay::BitDialog> bits;
  std::vector<onlinedisplay::OperandDialog> operands;
  std::vector<onlinedisplay::ProgramDialog> programs;
  std::vector<onlinedisplay::TimerDialog> timers;
  std::vector<onlinedisplay::TimerWordDialog> timerWords;
};

struct Host : onlinedisplay::DisplayHost {
  int Message(const std::string& text, unsigned flags) override {
    messages.push_back(text);
    // The type bits pick the answer: a yes/no box gives IDYES or IDNO by yes, another box gives
    // IDOK.
    return (flags & plat::MB_TYPEMASK) == plat::MB_YESNO ? (yes ? plat::IDYES : plat::IDNO) : plat::IDOK;
  }
  void Changed() override { ++changes; }
  std::vector<std::string> messages;
  bool yes = true;
  int changes = 0;
};

// The owner of a page on its own: the commands it queues and the boxes it shows.
struct Owner : onlinedisplay::PageOwner {
  int DisplayMode() const override { return mode; }
  int QueueModify(const std::string& command) override {
    queued.push_back(command);
    return 1;
  }
  bool CanForceOperands() override { return canForce; }
  onlinedisplay::ModifyDialogs& Dialogs() override { return dialogs; }
  int Message(const std::string& text, unsigned flags) override {
    messages.push_back(text);
    // With yes false a question comes back as IDOK. That is not IDYES, so a page that waits for
    // IDYES takes it as a no.
    return (flags & plat::MB_TYPEMASK) == plat::MB_YESNO && yes ? plat::IDYES : plat::IDOK;
  }
  bool yes = false;  // the answer to a question
  int Notation() const override { return notation; }
  bool SendForPage(onlinedisplay::Page&, const std::string& command) override {
    if (refuse) return false;
    pageSent.push_back(command);
    return true;
  }
  void Login() override { ++logins; }
  bool SerialLink() override { return serial; }
  std::vector<std::string> pageSent;
  bool refuse = false;
  bool serial = false;
  int logins = 0;
  int mode = onlinedisplay::kUnsigned;
  bool canForce = true;
  // Pages built under 1 carry labels such as IW and C, under 2 EW and Z.
  int notation = 1;
  displaytest::Dialogs dialogs;
  std::vector<std::string> queued;
  std::vector<std::string> messages;
};

}  // namespace displaytest
