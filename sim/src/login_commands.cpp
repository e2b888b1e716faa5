// Identity and access: "L?", "LX", "LC", "LB", the baud change "MV=" and the closing "x".
#include <cstdio>
#include <string>

#include "sim/controller.h"

namespace sim {

namespace {

bool SupportedBaud(unsigned baud) {
  switch (baud) {
    case 1200: case 2400: case 4800: case 9600: case 19200: case 38400: case 57600: case 115200:
      return true;
    default:
      return false;
  }
}

Reply Identify(Request& r) {
  const Model& m = r.model;
  char flags[16];
  std::snprintf(flags, sizeof flags, "$%04X", m.ReportedFlags());
  return Reply::Ok(m.identity.platform + "," + flags + "," + m.identity.project + "," +
                   m.identity.runFile + ",");
}

// A wrong password gets a normal answer too: the caller reads the lock state from the next
// "L?". "LX," locks again.
Reply Unlock(Request& r) {
  Model& m = r.model;
  if (r.args == ",") {
    m.locked = true;
    return Reply::Ok();
  }
  if (r.controller.GetFaults().rejectPassword) return Reply::Ok();
  if (m.password.empty() || r.args == m.password) m.locked = false;
  return Reply::Ok();
}

// "LC<old>,<new>": the old password must match (empty when none is set); an empty new one
// removes the password.
Reply ChangePassword(Request& r) {
  Model& m = r.model;
  const auto comma = r.args.find(',');
  if (comma == std::string_view::npos) return Reply::Fail("Syntax error");
  const std::string_view oldPw = r.args.substr(0, comma);
  const std::string_view newPw = r.args.substr(comma + 1);
  if (oldPw != m.password || r.controller.GetFaults().rejectPassword) return Reply::Fail("Wrong password");
  m.password = std::string(newPw);
  m.locked = false;
  return Reply::Ok();
}

Reply BuildDate(Request& r) { return Reply::Ok("=" + std::to_string(r.model.identity.buildDate)); }

// The echo goes out at the old rate, the rest of the answer at the new one.
Reply ChangeBaud(Request& r) {
  unsigned baud = 0;
  for (char c : r.args) {
    if (c < '0' || c > '9' || baud > 10000000) return Reply::Fail("Syntax error");
    baud = baud * 10 + static_cast<unsigned>(c - '0');
  }
  if (baud == 56000) baud = 57600;
  if (r.transport != Transport::Serial || !SupportedBaud(baud)) return Reply::Ok();
  Controller* c = &r.controller;
  Reply reply = Reply::Ok();
  reply.afterEcho = [c, baud] { c->SetLineBaud(baud); };
  return reply;
}

}  // namespace

void RegisterLoginCommands(CommandTable& table) {
  table.Register("L?", Identify);
  table.Register("LX", Unlock);
  table.Register("LC", ChangePassword);
  table.Register("LB", BuildDate);
  table.Register("MV=", ChangeBaud);
  // Sent by the PC when it closes the line.
  table.Register("x", [](Request& r) { return r.args.empty() ? Reply::Ok() : Reply::Fail("Unknown command"); });
}

}  // namespace sim
