// The fieldbus page: the slave list ("!0FC", "!0FN"), a rescan ("!0FI") or the nominal
// configuration taken ("!0FA"), and one read per data word or byte of the list.
#include <algorithm>
#include <cstdio>

#include "core/util.h"
#include "editors/operand.h"
#include "pages_internal.h"
#include "plat/resources.h"

namespace onlinedisplay {

namespace {

// The number after the reply's first character; false when anything follows it.
bool SoleNumber(std::string_view text, std::int32_t& n) {
  // "=3" is accepted: ParseNumber uses one character, so end is 2, the whole length. "=3,1" fails
  // because end stops at the comma. The first character is skipped without being checked.
  if (text.empty()) return false;
  const std::size_t end = 1 + core::ParseNumber(n, text.substr(1));
  return end == text.size();
}

}  // namespace

TarvobusPage::TarvobusPage(PageOwner& owner)
    : ListedPage(owner, "Tarvo Fieldbus", "TarvobusPg", Scroll{0, 0, 10, 0},
                 {{1, "Access error while listing the available slaves.", plat::MB_ICONSTOP},
                  {2, "Communication timed out while listing the available slaves.", plat::MB_ICONSTOP},
                  {4, "Frequent communication errors while listing the available slaves.", plat::MB_ICONSTOP},
                  {5, "CI - Interface not ready.", plat::MB_ICONSTOP},
                  {6, "No Tarvo Fieldbus running on the controller.", plat::MB_ICONINFORMATION},
                  {7, "There are no slaves on the bus.", plat::MB_ICONINFORMATION},
                  {8, "The initialisation of the fieldbus slave list has failed \nor no slaves found.",
                   plat::MB_ICONEXCLAMATION}}) {}

// Null for a row outside 0 to 9 or past the end of the list, which callers use as their range
// check. The pointer goes into the entries_ vector, so it must not be kept across AddEntries or
// the clear in ListStep.
const TarvobusEntry* TarvobusPage::EntryOfRow(int row) const {
  const int e = first_ + row;
  return row >= 0 && row < 10 && e < static_cast<int>(entries_.size()) ? &entries_[static_cast<std::size_t>(e)] : nullptr;
}

std::string TarvobusPage::LabelOf(int row) const {
  const TarvobusEntry* e = EntryOfRow(row);
  return e ? e->display : std::string();
}

// Puts "D" before the internal operand, for example "DEW3.0"; a row past the list has an empty
// query.
std::string TarvobusPage::GetQuery(int item) {
  const TarvobusEntry* e = EntryOfRow(item - first_);
  return e ? "D" + e->internal : std::string();
}

void TarvobusPage::ShowText(int item, std::string_view text) { ShowTextOverBits(item, text); }

void TarvobusPage::OnAnswer(int item, std::string_view reply) {
  const TarvobusEntry* e = EntryOfRow(item - first_);
  if (!e) return;
  const std::string_view text = core::ReplyValue(reply);
  if (text.empty() || text[0] != '=') return ShowText(item, kCorrupted);
  std::int32_t v = 0;
  core::ParseNumber(v, text.substr(1));
  Row& row = rows_[static_cast<std::size_t>(item - first_)];
  SetCell(row.cells[0], FormatWord(v, owner_.DisplayMode(), false));
  if (e->byteWide) {
    // Column c stands for bit 15 - c, so columns 0 to 7 are bits 15 to 8, which a byte does not
    // have. They are blanked, and the mask below keeps the low eight bits of the value.
    for (int c = 0; c < 8; ++c) row.bits[static_cast<std::size_t>(c)] = {false, false};
    SetBits(row, static_cast<std::uint16_t>(v & 0xFF), 8);
  } else {
    SetBits(row, static_cast<std::uint16_t>(v));
  }
}

void TarvobusPage::OnModify(int control) {
  if (control >= kValue && control < kValue + 10) {
    const int r = control - kValue;
    const TarvobusEntry* e = EntryOfRow(r);
    if (!e) return;
    // Inputs can be looked at but not written, so the user is told before a dialog opens.
    if (e->input) return void(owner_.Message(kFieldbusInputs, plat::MB_OK | plat::MB_ICONINFORMATION));
    OperandDialog d;
    d.operand = e->display;
    d.oldValue = d.newValue = rows_[static_cast<std::size_t>(r)].cells[0].text;
    if (!owner_.Dialogs().Operand(d)) return;
    // WordValue gives no value for text it cannot use; nothing is queued then.
    const auto v = WordValue(d.newValue, false);
    if (!v) return void(owner_.Message(kInvalidValue, plat::MB_OK | plat::MB_ICONEXCLAMATION));
    owner_.QueueModify("M" + e->internal + "=" + *v);
    return;
  }
  const auto bit = BitOf(control);
  if (!bit) return;
  const TarvobusEntry* e = EntryOfRow(bit->first);
  if (!e) return;
  Box& box = rows_[static_cast<std::size_t>(bit->first)].bits[static_cast<std::size_t>(bit->second)];
  // The leftmost column is the highest bit: column 0 is bit 15, column 15 is bit 0.
  const int b = 15 - bit->second;
  BitDialog d;
  // The dialog shows the prefix of the chosen notation, whereas the command below uses E and A
  // whatever the notation is.
  d.operand = std::string(editors::OperandPrefix(owner_.Notation(), e->input ? editors::kInput : editors::kOutput)) +
              Printf("%d.%d.%d", e->slave, e->index, b);
  d.oldValue = box.checked ? kOn : kOff;
  // Preselects the opposite of the present state, so confirming the dialog at once toggles the
  // bit.
  d.choice = box.checked ? 0 : 1;
  if (!owner_.Dialogs().Bit(d) || d.choice < 0 || d.choice > 1) return;
  // Shows the new state at once, without waiting for the next read.
  box.checked = d.choice == 1;
  char buf[64];
  std::snprintf(buf, sizeof buf, "M%c%d.%d.%d=%d", e->input ? 'E' : 'A', e->slave, e->index, b, d.choice);
  owner_.QueueModify(buf);
}

// The box already holds its new state when this runs, which is why its value is sent as it stands
// and why an input's box has to be turned back.
void TarvobusPage::OnClick(int control) {
  const auto bit = BitOf(control);
  if (!bit) return;
  const TarvobusEntry* e = EntryOfRow(bit->first);
  if (!e) return;
  Box& box = rows_[static_cast<std::size_t>(bit->first)].bits[static_cast<std::size_t>(bit->second)];
  if (e->input) {
    box.checked = !box.checked;  // the click changes nothing
    owner_.Message(kFieldbusInputs, plat::MB_OK | plat::MB_ICONINFORMATION);
    return;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "MA%d.%d.%d=%d", e->slave, e->index, 15 - bit->second, box.checked ? 1 : 0);
  owner_.QueueModify(buf);
}

int TarvobusPage::SelectableControl(int control) const {
  // Stays -1 for any other control, and EntryOfRow answers null for that.
  int row = -1;
  if (control >= kValue && control < kValue + 10) row = control - kValue;
  else if (const auto bit = BitOf(control)) row = bit->first;
  const TarvobusEntry* e = EntryOfRow(row);
  return e && !e->input ? control : -1;
}

// Gives the bit's address with the letters the commands use, E or A, and an empty text for the
// value cells.
std::string TarvobusPage::TooltipOperand(int control) const {
  const auto bit = BitOf(control);
  const TarvobusEntry* e = bit ? EntryOfRow(bit->first) : nullptr;
  if (!e) return {};
  return Printf(e->input ? "E%d.%d.%d" : "A%d.%d.%d", e->slave, e->index, 15 - bit->second);
}

// Starts only from state -1 and after the user confirms the reset. The argument reaches ListStep,
// where 1 leads to state 4 and "!0FA", -1 to state 3 and "!0FI".
void TarvobusPage::OnScan(bool assign) {
  if (state_ != -1) return;
  if (owner_.Message(kFieldbusReset, plat::MB_OKCANCEL | plat::MB_ICONEXCLAMATION) != plat::IDOK) return;
  Start(assign ? 1 : -1);
}

// Splits one slave's data into table entries, outputs before inputs. Type 32 has bit 0x20 set and
// means words, so slave 3 with 4 inputs and 2 outputs gives AW3.0, EW3.0 and EW3.1.
void TarvobusPage::AddEntries(int slave, int type, int inputs, int outputs) {
  const bool byteWide = (type & 0x20) == 0;
  for (const bool input : {false, true}) {
    int count = input ? inputs : outputs;
    // A full table takes no more, so a slave reporting huge counts ends the loop too.
    for (int index = 0; count > 0 && entries_.size() < kMaxTarvobusEntries; ++index) {
      // The counts are in bytes and a word uses two. An odd count still gets a last entry: 5 runs
      // 5, 3, 1 and makes three words.
      count -= byteWide ? 1 : 2;
      TarvobusEntry e;
      e.slave = slave, e.index = index, e.byteWide = byteWide, e.input = input;
      char buf[48];
      std::snprintf(buf, sizeof buf, input ? "EW%d.%d" : "AW%d.%d", slave, index);
      e.internal = buf;
      std::snprintf(buf, sizeof buf, input ? "IW%d.%d" : "OW%d.%d", slave, index);
      e.display = buf;
      entries_.push_back(std::move(e));
    }
  }
}

// Moves the listing on by one reply. States 3 and 4 lead to 1, which reads the slave count, and 2
// repeats until that many slaves have been read. Event 0 carries a reply; the others go to TryUsed
// with a key of the constructor's message table.
void TarvobusPage::OnListReply(int event, std::string_view text) {
  const bool dead = event == 4;
  switch (state_) {
    case 1:
      if (event == 0) {
        std::int32_t n = 0;
        if (!SoleNumber(text, n)) return TryUsed(4);
        if (n == 0) return Step(102, 7);
        slaves_ = n;
        state_ = 2;
        return Step(100);
      }
      return event == 1 ? TryUsed(6) : TryUsed(2, dead);
    case 2:
      if (event == 0) {
        const std::string t(text);
        int slave = 0, type = 0, in = 0, out = 0;
        // All four numbers must be there, otherwise the reply is treated as a communication error
        // and no entry is added.
        if (std::sscanf(t.c_str(), "= %d %d %d %d", &slave, &type, &in, &out) != 4) return TryUsed(4);
        AddEntries(slave, type, in, out);
        // Stays in state 2 while slaves are left, so ListStep sends "!0FN" again, with fresh tries
        // for each slave.
        if (--slaves_ > 0) return Step(100);
        state_ = 255;
        return Step(100);
      }
      return event == 1 ? TryUsed(1) : TryUsed(2, dead);
    case 3:
    case 4:
      if (event == 0) {
        std::int32_t n = 0;
        if (!SoleNumber(text, n)) return TryUsed(4);
        if (n == 0) return Step(102, 8);
        state_ = 1;
        return Step(100);
      }
      return event == 1 ? TryUsed(6) : TryUsed(2, dead);
    default:
      return;
  }
}

// State 0 starts the list (arg 1 takes the nominal configuration, -1 rescans); 1 counts the
// slaves, 2 reads one slave after the other, 3 and 4 reset the bus first.
void TarvobusPage::ListStep(int event, int arg) {
  if (state_ == 0) {
    // A new listing begins empty; AddEntries appends, so the old slaves would otherwise appear
    // beside the new ones.
    entries_.clear();
    state_ = arg == 1 ? 4 : arg == -1 ? 3 : 1;
    return Step(100);
  }
  // State 255 marks a finished list. Returning here also keeps the index into kCommands within its
  // five places.
  if (state_ > 4) return;
  // A new step gets three tries; event 101 repeats the command with those that remain.
  if (event == 100) tries_ = 3;
  if (event != 100 && event != 101) return;
  if (state_ == 1) slaves_ = 0;
  // Indexed by state. Place 0 is null because state 0 has already returned above.
  static const char* const kCommands[5] = {nullptr, "!0FC", "!0FN", "!0FI", "!0FA"};
  Send(kCommands[state_]);
}

}  // namespace onlinedisplay
