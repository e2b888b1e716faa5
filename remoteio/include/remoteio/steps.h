// The step pattern of the terminal's read and write sequences: state numbers that are also the
// cookies of the commands in flight, tries, status and log texts, cancel. No window: the
// sequence talks to a command port and writes to an output; the dialogs and the hidden refresh
// supply both.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace rio {

enum StepEvent : int {
  kEventReply = 0,
  kEventErrorReply = 1,
  kEventTimeout = 2,
  kEventLinkLost = 4,
  kEventEnter = 100,
  kEventRetry = 101,
  kEventCancel = 102,
  kEventGiveUp = 103,
};
inline constexpr int kStateStart = 6000, kStateFailed = 6098, kStateDone = 6099;
inline constexpr unsigned kCommandTimeoutMs = 9000;
inline constexpr const char* kTerminalPrefix = "!49";

// A reply message of the access library as the sequences read it.
struct ReplyMessage {
  bool forSequence = false;  // the cookie is a state of a sequence (6001 to 6098)
  int event = kEventReply;
  std::string text;          // the reply, at most 255 characters; empty for events other than 0
  unsigned atomToDelete = 0;  // the low word of wParam; 0: nothing to delete
};
ReplyMessage DecodeReplyMessage(std::uintptr_t wParam, long cookie,
                                const std::function<std::string(unsigned atom)>& atomName);

// The single number of a reply, behind its "=": "$" and hexadecimal digits or an optional "-"
// and decimal digits; no digits read 0. False without "=" or outside lo..hi.
bool ReplyNumber(const std::string& reply, long long lo, long long hi, std::int32_t& value);

class CommandPort {
 public:
  virtual ~CommandPort() = default;
  // Sends "!49" and the command with the cookie; 0 when accepted, the reply comes later.
  virtual int Command(int cookie, const std::string& command) = 0;
  // Logs in again after a lost link (the read sequence only).
  virtual int Relogin() { return -1; }
};

class StepOutput {
 public:
  virtual ~StepOutput() = default;
  virtual void Status(const std::string& text) = 0;
  virtual void Log(const std::string& line) = 0;
  virtual void Progress(int percent) {}
};

// What one state sends: the sequence fills it in for the current state.
struct StepCommand {
  bool selected = true;    // clear: the state passes to its successor
  std::string command;     // without the prefix
  std::string firstText;   // status text of the first try
  std::string laterText;   // status text of later tries: one "%d" for the try number
  int limit = 3;           // tries beyond the first
};

// The channel loops of the download and upload over the force, idle, fail and process tables of
// the module they are at: outputs 0 .. n-1, then inputs from 128. Each loop state's command
// moves the channel on; these say where the state goes next.
template <class Module>
struct ChannelWalk {
  int channel = 0;
  bool Done(const Module* m) const { return !m || (channel >= 128 && channel - 128 >= m->inputs); }
  // Past the last output, on to the first input.
  void Skip(const Module* m) {
    if (m && channel < 128 && channel >= m->outputs) channel = 128;
  }
  void Restart(const Module* m) {
    channel = 0;
    Skip(m);
  }
  // A loop over the channels: again while its selection holds, else from channel 0 on to next.
  int Loop(bool skipped, const Module* m, int self, int next) {
    if (!skipped) {
      Skip(m);
      return self;
    }
    channel = 0;
    return next;
  }
  // A loop over the outputs alone (its command ends it past the last one).
  int Repeat(bool skipped, int self, int next) {
    if (!skipped) return self;
    channel = 0;
    return next;
  }
  // A state before a loop: at its end the loop starts at the first channel.
  int Enter(bool skipped, const Module* m, int self, int loop) {
    if (!skipped) return self;
    Restart(m);
    return loop;
  }
};

class CommandSequence {
 public:
  CommandSequence(CommandPort& port, StepOutput& out, bool reloginOnLinkLost);
  virtual ~CommandSequence() = default;

  // State 6000 with event 100.
  void Start();
  // A reply message; the cookie must be the current state, else the reply is dropped. Returns
  // the atom the caller deletes (0: none).
  unsigned OnReply(std::uintptr_t wParam, long cookie, const std::function<std::string(unsigned)>& atomName);
  void Cancel();

  int State() const { return state_; }
  bool Done() const { return state_ == kStateDone; }
  bool Failed() const { return state_ == kStateFailed; }
  bool Cancelled() const { return cancelled_; }
  int Tries() const { return tries_; }

 protected:
  // State 6000: prepares the results; returns the first state with a command.
  virtual int Begin() = 0;
  // The command of a state; nullopt-like: selected false passes it.
  virtual StepCommand Describe(int state) = 0;
  // Parses and stores a reply; false sends the command again.
  virtual bool TakeReply(int state, const std::string& reply) = 0;
  // The successor of a state; skipped when the state's selection was clear.
  virtual int Next(int state, bool skipped) = 0;
  // An error reply a state takes in its own way; false: the common retry.
  virtual bool OnErrorReply(int state) { return false; }
  // Where a state goes when its tries are used up: kStateFailed (the default) shows
  // "Command '%s' failed." and ends the sequence.
  virtual int OutOfTries(int state) { return kStateFailed; }
  virtual void Finished(bool success) {}

  // Moves to a state and enters it (100); kStateDone ends the sequence with success.
  void Goto(int state);
  StepOutput& Out() { return out_; }

 private:
  void Step(int event);
  void Send();
  void GiveUp(int event);

  CommandPort& port_;
  StepOutput& out_;
  bool relogin_;
  int state_ = kStateStart;
  int tries_ = 0;
  bool cancelled_ = false;
  StepCommand current_;
  std::string lastReply_;
};

}  // namespace rio
