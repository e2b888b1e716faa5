/*
 * Drives a chain of commands as a state machine fed by messages. Start enters the first state,
 * Send issues its command, and OnReply turns the answer into an event for Step, which moves on,
 * retries or gives up. The hooks Begin, Describe, Next, TakeReply, OnErrorReply and OutOfTries
 * decide what a state does, and Finished reports the end. The state number doubles as the cookie
 * of its command, so answers can be matched to the current step.
 */
#include "remoteio/steps.h"

#include <core/services.h>
#include <core/util.h>

#include "strings.h"

namespace rio {

ReplyMessage DecodeReplyMessage(std::uintptr_t wParam, long cookie,
                                const std::function<std::string(unsigned)>& atomName) {
  ReplyMessage r;
  // The low word is handed back even for messages outside the sequence, so the caller can delete
  // the atom.
  r.atomToDelete = static_cast<unsigned>(wParam & 0xFFFF);
  if (cookie <= kStateStart || cookie >= kStateDone) return r;
  r.forSequence = true;
  if (wParam > 0xFFFF) {
    // Up to 0xFFFF wParam is an atom; 0x10000 to 0x1FFFF reports an error, 0x20000 to 0x2FFFF a
    // timeout and anything above a lost link.
    r.event = wParam <= 0x1FFFF ? kEventErrorReply : wParam <= 0x2FFFF ? kEventTimeout : kEventLinkLost;
    return r;
  }
  r.event = kEventReply;
  if (atomName) r.text = atomName(static_cast<unsigned>(wParam));
  if (r.text.size() > 255) r.text.resize(255);
  return r;
}

bool ReplyNumber(const std::string& reply, long long lo, long long hi, std::int32_t& value) {
  if (reply.empty() || reply[0] != '=') return false;
  core::ParseNumber(value, std::string_view(reply).substr(1));
  return value >= lo && value <= hi;
}

CommandSequence::CommandSequence(CommandPort& port, StepOutput& out, bool reloginOnLinkLost)
    : port_(port), out_(out), relogin_(reloginOnLinkLost) {}

void CommandSequence::Start() {
  cancelled_ = false;
  state_ = kStateStart;
  Step(kEventEnter);
}

unsigned CommandSequence::OnReply(std::uintptr_t wParam, long cookie,
                                  const std::function<std::string(unsigned)>& atomName) {
  ReplyMessage r = DecodeReplyMessage(wParam, cookie, atomName);
  // An answer whose cookie is not the current step is ignored, but its atom is still returned.
  if (r.forSequence && cookie == state_) {
    if (r.event == kEventReply) {
      lastReply_ = core::ReplyValue(r.text);
    }
    Step(r.event);
  }
  return r.atomToDelete;
}

void CommandSequence::Cancel() { Step(kEventCancel); }

void CommandSequence::Goto(int state) {
  if (state == kStateDone) {
    state_ = kStateDone;
    Finished(true);
    return;
  }
  if (state == kStateFailed) {
    GiveUp(kEventGiveUp);
    return;
  }
  state_ = state;
  Step(kEventEnter);
}

void CommandSequence::Step(int event) {
  if (state_ == kStateDone || state_ == kStateFailed) return;
  switch (event) {
    case kEventEnter:
      if (state_ == kStateStart) {
        Goto(Begin());
        return;
      }
      current_ = Describe(state_);
      // A step that is not selected sends nothing and moves on through Next at once.
      if (!current_.selected) {
        Goto(Next(state_, true));
        return;
      }
      tries_ = 0;
      Send();
      return;
    case kEventRetry: Send(); return;
    case kEventReply:
      out_.Log("<-- '" + lastReply_ + "'");
      if (TakeReply(state_, lastReply_))
        Goto(Next(state_, false));
      else
        Step(kEventRetry);
      return;
    case kEventErrorReply:
      out_.Log(Text(kStrLogError));
      // True means that the hook has dealt with the error, so no retry follows.
      if (OnErrorReply(state_)) return;
      Step(kEventRetry);
      return;
    case kEventTimeout:
    case kEventLinkLost:
      out_.Log(Text(kStrLogTimeout));
      if (event == kEventLinkLost && relogin_) port_.Relogin();
      Step(kEventRetry);
      return;
    case kEventCancel:
      out_.Log(Text(kStrLogAborted));
      out_.Status(Text(kStrAborted));
      cancelled_ = true;
      GiveUp(kEventCancel);
      return;
    default: return;
  }
}

void CommandSequence::Send() {
  int n = tries_++;
  // n is the count before this try, so a limit of 2 allows three sends, with n at 0, 1 and 2.
  if (n > current_.limit) {
    if (int next = OutOfTries(state_); next != kStateFailed) {
      Goto(next);
      return;
    }
    out_.Status(core::Format(Text(kStrCommandFailed).c_str(), current_.command.c_str()));
    GiveUp(kEventGiveUp);
    return;
  }
  if (n == 0) {
    out_.Status(current_.firstText);
  } else {
    // The try number fills the last "%d"; the sequence has filled the others.
    std::string text = current_.laterText;
    std::size_t at = text.rfind("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(n + 1));
    out_.Status(text);
  }
  out_.Log(current_.command);
  // A command that could not be sent uses up a try, so the limit also ends this recursion.
  if (port_.Command(state_, current_.command) != 0) {
    out_.Log(Text(kStrFailedToSend));
    Step(kEventRetry);
  }
}

void CommandSequence::GiveUp(int) {
  state_ = kStateFailed;
  Finished(false);
}

}  // namespace rio
