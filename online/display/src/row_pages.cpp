// Counters, timers and programs: one read per row.
#include <cstdio>
#include <optional>

#include "editors/operand.h"
#include "pages_internal.h"
#include "plat/resources.h"
#include "core/util.h"

namespace onlinedisplay {

namespace {

// 1234 becomes "12.34"; this is the reverse of HundredthsOf for the timer cells.
std::string Hundredths(int v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2lf", v * 0.01);
  return buf;
}

// Stop, break and run a program: the status list's entries and the program dialog's actions.
constexpr const char* kProgramCommands[3] = {"SP%d", "BP%d", "RP%d"};

// Row r of a page with ten rows, from a control in [base, base + 10).
int RowOf(int control, int base) { return control >= base && control < base + 10 ? control - base : -1; }

}  // namespace

// ---- Counters and timers ------------------------------------------------------------------------

namespace {

// A reply of either page: the status bit, the value and preset texts and, for timers, the mode.
struct StatusReply {
  bool status = false;
  std::string value, preset, mode;
};

// The fields come in the order of the query: status, preset, value. In unsigned mode "=1=100=42,"
// gives a set status, preset "100" and value "42".
std::optional<StatusReply> CounterReply(const std::string& text, int mode) {
  int v[3];
  unsigned h[3];
  // Decimal is tried first, then hexadecimal with a dollar sign on every field; a mixture fails
  // both. The closing comma is not enforced, because sscanf counts conversions only.
  if (std::sscanf(text.c_str(), "=%d=%d=%d,", &v[0], &v[1], &v[2]) != 3) {
    if (std::sscanf(text.c_str(), "=$%x=$%x=$%x,", &h[0], &h[1], &h[2]) != 3) return std::nullopt;
    for (int i = 0; i < 3; ++i) v[i] = static_cast<int>(h[i]);
  }
  return StatusReply{(v[0] & 1) != 0, FormatWord(v[2], mode, false), FormatWord(v[1], mode, false), {}};
}

// The fourth number must be present but is not used. "=$103,500,120,0" gives a set status, preset
// "5.00" and value "1.20".
std::optional<StatusReply> TimerReply(const std::string& text) {
  unsigned flags = 0;
  int preset = 0, value = 0, fourth = 0;
  if (std::sscanf(text.c_str(), "=$%x,%d,%d,%d", &flags, &preset, &value, &fourth) != 4) return std::nullopt;
  static const char* const kModes[4] = {"TP", "TON", "TOFF", ""};
  // Bit 0 is the status, bit 1 adds the star and bits 8 and 9 choose the mode name, so $103 reads
  // "TON*".
  return StatusReply{(flags & 1) != 0, Hundredths(value), Hundredths(preset),
                     std::string(kModes[(flags >> 8) & 3]) + ((flags & 2) ? "*" : "")};
}

}  // namespace

StatusPage::StatusPage(PageOwner& owner, bool timers)
    : Page(owner, timers ? "Timers" : "Counters", timers ? "TimersPg" : "CountersPg", 10, Scroll{0, 255, 10, 0}),
      timers_(timers) {}

std::string StatusPage::LabelOf(int row) const {
  return Prefix(timers_ ? editors::kTimer : editors::kCounter) + std::to_string(first_ + row);
}

// A timer is read with one command. A counter needs three operands in one request, and
// CounterReply depends on their order here.
std::string StatusPage::GetQuery(int item) {
  if (timers_) return Printf("DTS%d", item);
  char buf[64];
  std::snprintf(buf, sizeof buf, "DZ%d,ZV%d,ZW%d", item, item, item);
  return buf;
}

void StatusPage::OnAnswer(int item, std::string_view reply) {
  // The page may have scrolled since the query was sent; an answer for an item no longer on it is
  // dropped, as it has no row.
  if (item < first_ || item > last_) return;
  const std::string text(core::ReplyValue(reply));
  const auto got = timers_ ? TimerReply(text) : CounterReply(text, owner_.DisplayMode());
  if (!got) return ShowText(item, kCorrupted);
  Row& row = rows_[static_cast<std::size_t>(item - first_)];
  row.status = {got->status, true};
  // Column 2 holds the mode and exists for timers only. ShowText puts its messages there too, so a
  // good answer overwrites them.
  if (timers_) row.cells[2] = {got->mode, true};
  SetCell(row.cells[0], got->value);
  SetCell(row.cells[1], got->preset);
}

// The counters show the text in the value cell, the timers in the mode cell.
void StatusPage::ShowText(int item, std::string_view text) {
  if (item < first_ || item > last_) return;
  Row& row = rows_[static_cast<std::size_t>(item - first_)];
  row.status.checked = false;
  for (Cell& c : row.cells) c.text.clear();
  row.cells[timers_ ? 2 : 0].text = std::string(text);
}

// Finds the column by trying the control ranges in turn, reusing r for the row. Value and preset
// open the word dialog; the status box, and for timers the mode cell too, opens the status dialog.
void StatusPage::OnModify(int control) {
  int r = RowOf(control, kValue);
  // The second range is tried only if the first did not match, so preset is true just for a hit in
  // the kValue2 column.
  const bool preset = r < 0 && (r = RowOf(control, kValue2)) >= 0;
  if (r >= 0) return timers_ ? ModifyTimer(r, preset, false) : ModifyCounter(r, preset, false);
  if ((!timers_ || (r = RowOf(control, kValue3)) < 0) && (r = RowOf(control, kBitBox)) < 0) return;
  timers_ ? ModifyTimer(r, false, true) : ModifyCounter(r, false, true);
}

// Edits either a word or the status of a counter. The word is sent as the text that WordValue
// returns, so a hexadecimal entry keeps its dollar sign.
void StatusPage::ModifyCounter(int r, bool preset, bool statusBox) {
  Row& row = rows_[static_cast<std::size_t>(r)];
  if (!statusBox) {
    OperandDialog d;
    d.operand = Prefix(preset ? editors::kCounterPreselect : editors::kCounterWord) + std::to_string(first_ + r);
    d.oldValue = d.newValue = row.cells[preset ? 1 : 0].text;
    if (!owner_.Dialogs().Operand(d)) return;
    const auto v = WordValue(d.newValue, false);
    if (!v) {
      owner_.Message(kInvalidValue, plat::MB_OK | plat::MB_ICONEXCLAMATION);
      return;
    }
    owner_.QueueModify((preset ? "MZV" : "MZW") + std::to_string(first_ + r) + "=" + *v);
    return;
  }
  Box& box = row.status;
  BitDialog d;
  d.operand = Prefix(editors::kCounter) + std::to_string(first_ + r);
  d.oldValue = box.checked ? kOn : kOff;
  // The dialog opens with the opposite of the current state chosen, as switching is the usual
  // wish.
  d.choice = box.checked ? 0 : 1;
  if (!owner_.Dialogs().Bit(d) || d.choice < 0 || d.choice > 1) return;
  // The box changes before the controller has confirmed anything; the next good answer for this
  // row sets it to the state reported.
  box.checked = d.choice == 1;
  owner_.QueueModify("MZ" + std::to_string(first_ + r) + "=" + std::to_string(d.choice));
}

// Values go out in hundredths of a second: "2.5" typed becomes 250 in TimerWordDialog::Accept, and
// for timer 7 the value command is "MTW7=250".
void StatusPage::ModifyTimer(int r, bool preset, bool statusBox) {
  Row& row = rows_[static_cast<std::size_t>(r)];
  if (!statusBox) {
    TimerWordDialog d;
    d.operand = Prefix(preset ? editors::kTimerPreselect : editors::kTimerWord) + std::to_string(first_ + r) + " [s]";
    d.oldValue = d.newValue = row.cells[preset ? 1 : 0].text;
    if (!owner_.Dialogs().TimerWord(d)) return;
    owner_.QueueModify((preset ? "MTV" : "MTW") + std::to_string(first_ + r) + "=" + std::to_string(d.hundredths));
    return;
  }
  TimerDialog d;
  d.operand = Prefix(editors::kTimer) + std::to_string(first_ + r);
  d.oldValue = std::string(row.status.checked ? kOn : kOff) + " ( " + row.cells[2].text + " )";
  if (!owner_.Dialogs().Timer(d)) return;
  const int n = first_ + r;
  // Stop is handled before StartEnabled and the mode are looked at, so it needs neither.
  if (d.stop) {
    row.status.checked = false;
    owner_.QueueModify(Printf("MT%d=0", n));
    return;
  }
  static const char* const kStart[3] = {"MT%d=1", "MTE%d=1", "MTA%d=1"};
  // Past this point d.mode indexes kStart and must be 0 to 2.
  if (!d.StartEnabled()) return;
  // Mode 1 leaves the box unchecked and the other two check it; the next good answer replaces this
  // guess with the real status.
  row.status.checked = d.mode != 1;
  owner_.QueueModify(Printf(kStart[d.mode], n));
}

// Sends the state the box holds now, so the box must already have been switched when this is
// called.
void StatusPage::OnClick(int control) {
  const int r = RowOf(control, kBitBox);
  if (r < 0) return;
  owner_.QueueModify("M" + Letter() + std::to_string(first_ + r) + "=" +
                     (rows_[static_cast<std::size_t>(r)].status.checked ? "1" : "0"));
}

// The value columns are treated as one unbroken run of controls, three columns for timers and two
// for counters. Anything else gives -1.
int StatusPage::SelectableControl(int control) const {
  const int last = timers_ ? kValue3 : kValue2;
  return (control >= kValue && control < last + 10) || RowOf(control, kBitBox) >= 0 ? control : -1;
}

// Uses the fixed letters T and Z instead of Prefix, so the operand does not vary with the owner's
// notation.
std::string StatusPage::TooltipOperand(int control) const {
  if (int r = RowOf(control, kValue); r >= 0) return Letter() + "W" + std::to_string(first_ + r);
  if (int r = RowOf(control, kValue2); r >= 0) return Letter() + "V" + std::to_string(first_ + r);
  if (int r = RowOf(control, kBitBox); r >= 0) return Letter() + std::to_string(first_ + r);
  return {};
}

// ---- Programs ------------------------------------------------------------------------------------

ProgramsPage::ProgramsPage(PageOwner& owner) : Page(owner, "Programs", "ProgramsPg", 10, Scroll{0, 63, 10, 0}) {}

std::string ProgramsPage::LabelOf(int row) const { return Prefix(editors::kProgram) + std::to_string(first_ + row); }

std::string ProgramsPage::GetQuery(int item) { return Printf("DP%d", item); }

// The second field must be a literal 0, or sscanf stops early and the reply counts as corrupted.
// "=0,0,2,15,3,4" shows "stopped" with 15, 3 and 4 in the cells.
void ProgramsPage::OnAnswer(int item, std::string_view reply) {
  if (item < first_ || item > last_) return;
  const std::string text(core::ReplyValue(reply));
  int unused = 0, status = 0, step = 0, cmp = 0, cmpStep = 0;
  if (std::sscanf(text.c_str(), "=%d,0,%d,%d,%d,%d", &unused, &status, &step, &cmp, &cmpStep) != 5)
    return ShowText(item, kCorrupted);
  int entry = -1;
  // Maps the status to an index into kProgramStates; 2 and 7 both show as stopped, and an unlisted
  // number is treated as a corrupted reply.
  if (status == 0) entry = 0;
  else if (status == 2 || status == 7) entry = 1;
  else if (status == 3) entry = 2;
  else return ShowText(item, kCorrupted);
  Row& row = rows_[static_cast<std::size_t>(item - first_)];
  row.listEnabled = true;
  // While the user has the list open its selection is left alone, so polling does not change it
  // under the mouse; the cells are still updated.
  if (!row.listDropped) row.list = entry;
  SetCell(row.cells[0], std::to_string(step));
  SetCell(row.cells[1], std::to_string(cmp));
  SetCell(row.cells[2], std::to_string(cmpStep));
}

// The text is not shown: whatever the failure, the row is blanked and its list disabled until a
// good answer enables it again.
void ProgramsPage::ShowText(int item, std::string_view) {
  if (item < first_ || item > last_) return;
  Row& row = rows_[static_cast<std::size_t>(item - first_)];
  row.listEnabled = false;
  row.list = -1;
  for (Cell& c : row.cells) c.text.clear();
}

void ProgramsPage::OnListSelect(int control, int index) {
  const int r = RowOf(control, kBitBox);
  if (r < 0 || index < 0 || index > 2) return;
  // The choice shows at once, and the same index picks the command: entry 2, "active", sends "RP5"
  // for program 5.
  rows_[static_cast<std::size_t>(r)].list = index;
  owner_.QueueModify(Printf(kProgramCommands[index], first_ + r));
}

void ProgramsPage::OnModify(int control) {
  const int r = RowOf(control, kBitBox);
  if (r < 0) return;
  const Row& row = rows_[static_cast<std::size_t>(r)];
  ProgramDialog d;
  d.program = Prefix(editors::kProgram) + std::to_string(first_ + r);
  // With no entry selected, as after scrolling or a failed read, the dialog gets an empty status.
  d.status = row.list >= 0 && row.list <= 2 ? kProgramStates[row.list] : "";
  if (!owner_.Dialogs().Program(d) || d.action < 0 || d.action > 2) return;
  // The dialog's actions share the order of the status list, so both index kProgramCommands;
  // reordering one means reordering all.
  owner_.QueueModify(Printf(kProgramCommands[d.action], first_ + r));
}

int ProgramsPage::SelectableControl(int control) const { return RowOf(control, kBitBox) >= 0 ? control : -1; }

std::string ProgramsPage::TooltipOperand(int control) const {
  const int r = RowOf(control, kBitBox);
  return r < 0 ? std::string() : Printf("P%d", first_ + r);
}

}  // namespace onlinedisplay
