// Counters, timers and programs: one read per row.
#include <cstdio>

#include "editors/operand.h"
#include "pages_internal.h"
#include "plat/resources.h"

namespace onlinedisplay {

namespace {

std::string Fmt(const char* f, int a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, a);
  return buf;
}

std::string Hundredths(int v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2lf", v * 0.01);
  return buf;
}

// Row r of a page with ten rows, from a control in [base, base + 10).
int RowOf(int control, int base) { return control >= base && control < base + 10 ? control - base : -1; }

}  // namespace

// ---- Counters ------------------------------------------------------------------------------------

CountersPage::CountersPage(PageOwner& owner) : Page(owner, "Counters", "CountersPg", 10, Scroll{0, 255, 10, 0}) {}

std::string CountersPage::LabelOf(int row) const { return Prefix(editors::kCounter) + std::to_string(first_ + row); }

std::string CountersPage::GetQuery(int item) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "DZ%d,ZV%d,ZW%d", item, item, item);
  return buf;
}

void CountersPage::OnAnswer(int item, std::string_view reply) {
  if (item < first_ || item > last_) return;
  const std::string text(ReplyText(reply));
  int v[3];
  unsigned h[3];
  if (std::sscanf(text.c_str(), "=%d=%d=%d,", &v[0], &v[1], &v[2]) != 3) {
    if (std::sscanf(text.c_str(), "=$%x=$%x=$%x,", &h[0], &h[1], &h[2]) != 3) return ShowText(item, kCorrupted);
    for (int i = 0; i < 3; ++i) v[i] = static_cast<int>(h[i]);
  }
  Row& row = rows_[static_cast<std::size_t>(item - first_)];
  row.status = {(v[0] & 1) != 0, true};
  SetCell(row.cells[0], FormatWord(v[2], owner_.DisplayMode(), false));
  SetCell(row.cells[1], FormatWord(v[1], owner_.DisplayMode(), false));
}

void CountersPage::ShowText(int item, std::string_view text) {
  if (item < first_ || item > last_) return;
  Row& row = rows_[static_cast<std::size_t>(item - first_)];
  row.status.checked = false;
  row.cells[0].text = std::string(text);
  row.cells[1].text.clear();
}

void CountersPage::OnModify(int control) {
  int r = RowOf(control, kValue);
  const bool preset = r < 0 && (r = RowOf(control, kValue2)) >= 0;
  if (r >= 0) {
    Row& row = rows_[static_cast<std::size_t>(r)];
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
  if ((r = RowOf(control, kBitBox)) < 0) return;
  Box& box = rows_[static_cast<std::size_t>(r)].status;
  BitDialog d;
  d.operand = Prefix(editors::kCounter) + std::to_string(first_ + r);
  d.oldValue = box.checked ? kOn : kOff;
  d.choice = box.checked ? 0 : 1;
  if (!owner_.Dialogs().Bit(d) || d.choice < 0 || d.choice > 1) return;
  box.checked = d.choice == 1;
  owner_.QueueModify("MZ" + std::to_string(first_ + r) + "=" + std::to_string(d.choice));
}

void CountersPage::OnClick(int control) {
  const int r = RowOf(control, kBitBox);
  if (r < 0) return;
  owner_.QueueModify("MZ" + std::to_string(first_ + r) + "=" + (rows_[static_cast<std::size_t>(r)].status.checked ? "1" : "0"));
}

int CountersPage::SelectableControl(int control) const {
  return (control >= kValue && control < kValue2 + 10) || RowOf(control, kBitBox) >= 0 ? control : -1;
}

std::string CountersPage::TooltipOperand(int control) const {
  if (int r = RowOf(control, kValue); r >= 0) return Fmt("ZW%d", first_ + r);
  if (int r = RowOf(control, kValue2); r >= 0) return Fmt("ZV%d", first_ + r);
  if (int r = RowOf(control, kBitBox); r >= 0) return Fmt("Z%d", first_ + r);
  return {};
}

// ---- Timers --------------------------------------------------------------------------------------

TimersPage::TimersPage(PageOwner& owner) : Page(owner, "Timers", "TimersPg", 10, Scroll{0, 255, 10, 0}) {}

std::string TimersPage::LabelOf(int row) const { return Prefix(editors::kTimer) + std::to_string(first_ + row); }

std::string TimersPage::GetQuery(int item) { return Fmt("DTS%d", item); }

void TimersPage::OnAnswer(int item, std::string_view reply) {
  if (item < first_ || item > last_) return;
  const std::string text(ReplyText(reply));
  unsigned flags = 0;
  int preset = 0, value = 0, fourth = 0;
  if (std::sscanf(text.c_str(), "=$%x,%d,%d,%d", &flags, &preset, &value, &fourth) != 4) return ShowText(item, kCorrupted);
  static const char* const kModes[4] = {"TP", "TON", "TOFF", ""};
  Row& row = rows_[static_cast<std::size_t>(item - first_)];
  row.status = {(flags & 1) != 0, true};
  row.cells[2] = {std::string(kModes[(flags >> 8) & 3]) + ((flags & 2) ? "*" : ""), true};
  SetCell(row.cells[0], Hundredths(value));
  SetCell(row.cells[1], Hundredths(preset));
}

void TimersPage::ShowText(int item, std::string_view text) {
  if (item < first_ || item > last_) return;
  Row& row = rows_[static_cast<std::size_t>(item - first_)];
  row.status.checked = false;
  row.cells[2].text = std::string(text);
  row.cells[0].text.clear();
  row.cells[1].text.clear();
}

void TimersPage::OnModify(int control) {
  int r = RowOf(control, kValue);
  const bool preset = r < 0 && (r = RowOf(control, kValue2)) >= 0;
  if (r >= 0) {
    Row& row = rows_[static_cast<std::size_t>(r)];
    TimerWordDialog d;
    d.operand = Prefix(preset ? editors::kTimerPreselect : editors::kTimerWord) + std::to_string(first_ + r) + " [s]";
    d.oldValue = d.newValue = row.cells[preset ? 1 : 0].text;
    if (!owner_.Dialogs().TimerWord(d)) return;
    owner_.QueueModify((preset ? "MTV" : "MTW") + std::to_string(first_ + r) + "=" + std::to_string(d.hundredths));
    return;
  }
  if ((r = RowOf(control, kValue3)) < 0 && (r = RowOf(control, kBitBox)) < 0) return;
  Row& row = rows_[static_cast<std::size_t>(r)];
  TimerDialog d;
  d.operand = Prefix(editors::kTimer) + std::to_string(first_ + r);
  d.oldValue = std::string(row.status.checked ? kOn : kOff) + " ( " + row.cells[2].text + " )";
  if (!owner_.Dialogs().Timer(d)) return;
  const int n = first_ + r;
  if (d.stop) {
    row.status.checked = false;
    owner_.QueueModify(Fmt("MT%d=0", n));
    return;
  }
  static const char* const kStart[3] = {"MT%d=1", "MTE%d=1", "MTA%d=1"};
  if (!d.StartEnabled()) return;
  row.status.checked = d.mode != 1;
  owner_.QueueModify(Fmt(kStart[d.mode], n));
}

void TimersPage::OnClick(int control) {
  const int r = RowOf(control, kBitBox);
  if (r < 0) return;
  owner_.QueueModify("MT" + std::to_string(first_ + r) + "=" + (rows_[static_cast<std::size_t>(r)].status.checked ? "1" : "0"));
}

int TimersPage::SelectableControl(int control) const {
  return (control >= kValue && control < kValue3 + 10) || RowOf(control, kBitBox) >= 0 ? control : -1;
}

std::string TimersPage::TooltipOperand(int control) const {
  if (int r = RowOf(control, kValue); r >= 0) return Fmt("TW%d", first_ + r);
  if (int r = RowOf(control, kValue2); r >= 0) return Fmt("TV%d", first_ + r);
  if (int r = RowOf(control, kBitBox); r >= 0) return Fmt("T%d", first_ + r);
  return {};
}

// ---- Programs ------------------------------------------------------------------------------------

ProgramsPage::ProgramsPage(PageOwner& owner) : Page(owner, "Programs", "ProgramsPg", 10, Scroll{0, 63, 10, 0}) {}

std::string ProgramsPage::LabelOf(int row) const { return Prefix(editors::kProgram) + std::to_string(first_ + row); }

std::string ProgramsPage::GetQuery(int item) { return Fmt("DP%d", item); }

void ProgramsPage::OnAnswer(int item, std::string_view reply) {
  if (item < first_ || item > last_) return;
  const std::string text(ReplyText(reply));
  int unused = 0, status = 0, step = 0, cmp = 0, cmpStep = 0;
  if (std::sscanf(text.c_str(), "=%d,0,%d,%d,%d,%d", &unused, &status, &step, &cmp, &cmpStep) != 5)
    return ShowText(item, kCorrupted);
  int entry = -1;
  if (status == 0) entry = 0;
  else if (status == 2 || status == 7) entry = 1;
  else if (status == 3) entry = 2;
  else return ShowText(item, kCorrupted);
  Row& row = rows_[static_cast<std::size_t>(item - first_)];
  row.listEnabled = true;
  if (!row.listDropped) row.list = entry;
  SetCell(row.cells[0], std::to_string(step));
  SetCell(row.cells[1], std::to_string(cmp));
  SetCell(row.cells[2], std::to_string(cmpStep));
}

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
  rows_[static_cast<std::size_t>(r)].list = index;
  static const char* const kCommands[3] = {"SP%d", "BP%d", "RP%d"};
  owner_.QueueModify(Fmt(kCommands[index], first_ + r));
}

void ProgramsPage::OnModify(int control) {
  const int r = RowOf(control, kBitBox);
  if (r < 0) return;
  const Row& row = rows_[static_cast<std::size_t>(r)];
  ProgramDialog d;
  d.program = Prefix(editors::kProgram) + std::to_string(first_ + r);
  d.status = row.list >= 0 && row.list <= 2 ? kProgramStates[row.list] : "";
  if (!owner_.Dialogs().Program(d) || d.action < 0 || d.action > 2) return;
  static const char* const kCommands[3] = {"SP%d", "BP%d", "RP%d"};
  owner_.QueueModify(Fmt(kCommands[d.action], first_ + r));
}

int ProgramsPage::SelectableControl(int control) const { return RowOf(control, kBitBox) >= 0 ? control : -1; }

std::string ProgramsPage::TooltipOperand(int control) const {
  const int r = RowOf(control, kBitBox);
  return r < 0 ? std::string() : Fmt("P%d", first_ + r);
}

}  // namespace onlinedisplay
