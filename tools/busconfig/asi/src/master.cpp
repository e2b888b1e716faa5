/*
 * Talks to the master module through text commands sent over the link, and checks each reply
 * before using it. LoginSequence fixes the order: connect, select the module, wait for its status,
 * test the power, then read the slave list into project_.actual. Most failures pass through Check,
 * which shows the message and drops the busy cursor. hard_ links login with the end of a session,
 * because Relogin and Shutdown put that mode back before they release the link.
 */
#include "asi/master.h"

#include "busconfig/tpstring.h"

namespace asi {

using busconfig::HexByteText;
using busconfig::HexDigitIndex;
using busconfig::kStatusOk;
using busconfig::kStatusErrorReply;
using busconfig::kStatusTimeout;

namespace {

// Positions count from 1. The range test makes a short reply answer false instead of being read
// past its end.
bool HexAt(const std::string& s, std::size_t pos1) { return pos1 >= 1 && pos1 <= s.size() && HexDigitIndex(s[pos1 - 1]) != 255; }
// Has no range test, so callers check both digits first. "3A" gives 3 * 16 + 10 = 58.
int HexPairAt(const std::string& s, std::size_t pos1) {
  return HexDigitIndex(s[pos1 - 1]) * 16 + HexDigitIndex(s[pos1]);
}
bool FFAt(const std::string& s, std::size_t pos1) {
  return s.size() >= pos1 + 1 && (s[pos1 - 1] == 'F' || s[pos1 - 1] == 'f') && (s[pos1] == 'F' || s[pos1] == 'f');
}

}  // namespace

Master::Master(busconfig::Link& link, Project& project, const busconfig::Messages& messages)
    : link_(link), project_(project), messages_(messages) {}

// Callers also pass a plain 1 to report a fault found in the reply text.
bool Master::Check(std::uint32_t status, std::string_view key) {
  if (status == kStatusOk) return true;
  messages_.Error(key);
  messages_.prompter.SetBusyCursor(false);
  return false;
}

bool Master::LoginSequence() {
  detected_ = 0;
  messages_.prompter.SetBusyCursor(true);
  // A failed Connect does not pass through Check, so the cursor is put back here.
  if (!link_.Connect(1)) {
    messages_.prompter.SetBusyCursor(false);
    return false;
  }
  if (!SelectMaster()) return false;
  SyncMasterStatus();
  // The sense is reversed here: CheckPowerFail returns true when login must stop.
  if (CheckPowerFail()) return false;
  if (!ReadSlaveList()) return false;
  messages_.prompter.SetBusyCursor(false);
  return true;
}

bool Master::SelectMaster() {
  if (link_.LoginResultText().find("TARVO XKJ") == std::string::npos) return Check(1, "WrongTarget");
  std::string reply;
  if (!Check(Send("S", reply), "TimeOut")) return false;
  const std::uint32_t status = Send("!7MMA=" + HexByteText(project_.selection.module), reply);
  if (status == kStatusErrorReply) return Check(status, "NoDriver");
  if (!Check(status, "TimeOut")) return false;
  // A refused module can arrive with a good status, so the reply text is searched too.
  if (busconfig::UpperCase(reply).find("MASTER UNKNOWN!") != std::string::npos) return Check(1, "Modul_eaSelect");
  // A later selection keeps the first value. Asking again could read back the 0 written below.
  if (!hard_.empty()) return true;
  if (!Check(Send("!7DHARD", reply), "TimeOut")) return false;
  // Kept for the whole run, even when the reply was too short to hold it.
  hard_ = reply.size() >= 2 ? reply.substr(1, 1) : std::string();
  return Check(Send("!7MHARD=0", reply), "TimeOut");
}

// Shows no message, so SyncMasterStatus can repeat it. Bit 0x80 must be clear: "80" fails, while
// "40" passes here and is left to CheckPowerFail.
bool Master::ProbeMasterStatus() {
  std::string reply;
  if (Send("!7DOUF", reply) != kStatusOk) return false;
  if (reply.size() != 3 || !HexAt(reply, 2) || !HexAt(reply, 3)) return false;
  return (HexPairAt(reply, 2) & 0x80) == 0;
}

void Master::SyncMasterStatus() {
  // Login goes on even after six failed probes, as CheckPowerFail asks again and reports.
  for (int i = 0; i < 6; ++i)
    if (ProbeMasterStatus()) return;
}

bool Master::CheckPowerFail() {
  std::string reply;
  if (!Check(Send("!7DOUF", reply), "TimeOut")) return true;
  if (reply.size() != 3 || !HexAt(reply, 2) || !HexAt(reply, 3) || (HexPairAt(reply, 2) & 0x40) != 0) {
    Check(1, "ASIPowerFail");
    return true;
  }
  return false;
}

bool Master::ReadSlaveList() {
  std::string reply;
  if (!Check(Send("!7DLES", reply), "TimeOut")) return false;
  // One leading character, 32 pairs and a two-digit sum make 1 + 64 + 2 = 67.
  if (reply.size() != 67) return Check(1, "CommError");
  for (std::size_t pos = 2; pos <= 67; ++pos)
    if (!HexAt(reply, pos)) return Check(1, "CommError");
  // The sum is checked before the table is touched, so a damaged list leaves the last good one.
  int sum = 0;
  for (int a = 0; a < kSlaveCount; ++a) sum += HexPairAt(reply, static_cast<std::size_t>(2 * a + 2));
  // Only the low byte is compared. A list without slaves adds up to 32 * 255 = 0x1FE0, so its sum
  // reads E0.
  if ((sum & 0xFF) != HexPairAt(reply, 66)) return Check(1, "CommError");
  for (int a = 0; a < kSlaveCount; ++a) {
    const auto pos = static_cast<std::size_t>(2 * a + 2);
    const auto i = static_cast<std::size_t>(a);
    // Only a full FF means no slave. "F0" is a slave with IO code 15 and ID 0, and "7A" has IO
    // code 7 and ID 10.
    if (FFAt(reply, pos)) {
      project_.actual.io[i] = kNoSlave;
      project_.actual.id[i] = 0;
    } else {
      project_.actual.io[i] = HexDigitIndex(reply[pos - 1]);
      project_.actual.id[i] = HexDigitIndex(reply[pos]);
      ++detected_;
    }
  }
  if (detected_ == 0) {
    messages_.Notice("NoSlavePresent");
    messages_.prompter.SetBusyCursor(false);
    return false;
  }
  return true;
}

bool Master::SetProgramMode(bool on) {
  std::string reply;
  return Check(Send(on ? "!7MPM=1" : "!7MPM=0", reply), "TimeOut");
}

bool Master::SetSlaveAddress(int oldAddress, int newAddress) {
  std::string reply;
  return Check(Send("!7MSA=" + HexByteText(static_cast<std::uint8_t>(oldAddress)) + "," +
                        HexByteText(static_cast<std::uint8_t>(newAddress)),
                    reply),
               "TimeOut");
}

// Returns the inputs, -1 on failure or -2 when the slave is absent. The address indexes
// remembered_ unchecked, so it must be in range.
int Master::ExchangeSlaveIO(int address, std::uint8_t outputs) {
  std::string reply;
  const auto a = static_cast<std::size_t>(address);
  const std::string adr = HexByteText(static_cast<std::uint8_t>(address));
  if (outputs != remembered_[a]) {
    if (!Check(Send("!7MA=" + adr + "," + HexByteText(outputs), reply), "TimeOut")) return -1;
    // Remembered only once the master took it, so a failed send is tried again next turn.
    remembered_[a] = outputs;
  }
  std::uint32_t status = kStatusTimeout;
  // Starting from a timeout lets the loop begin. Only timeouts are repeated, up to three sends;
  // another status ends it at once.
  for (int tries = 0; tries < 3 && status == kStatusTimeout; ++tries) status = Send("!7DS" + adr, reply);
  if (!Check(status, "TimeOut")) return -1;
  // Tested before the digits, because F is also a valid input digit.
  if (FFAt(reply, 2)) return -2;
  if (reply.size() < 6 || !HexAt(reply, 2) || !HexAt(reply, 6)) return -1;
  // Position 2 fills bits 0 to 3 and position 6 fills bits 8 to 11: digits 5 and 3 give 3 * 256 +
  // 5 = 773.
  return HexDigitIndex(reply[5]) * 256 + HexDigitIndex(reply[1]);
}

// Needs a link that still exists. The result is dropped, so callers release the link even if this
// fails.
void Master::RestoreHardMode() {
  if (hard_ != "1") return;
  std::string reply;
  Check(Send("!7MHARD=1", reply), "TimeOut");
}

void Master::Relogin() {
  if (link_.Exists()) {
    RestoreHardMode();
    link_.Release();
  }
  link_.Connect(0);
  messages_.prompter.SetBusyCursor(false);
}

void Master::Shutdown() {
  if (!link_.Exists()) return;
  RestoreHardMode();
  link_.Release();
}

}  // namespace asi
