/*
 * Lets the user fill the rows with operands of their own choice, then reads and modifies them on
 * the controller. A label or a stored line becomes a UserOperand through MakeUserOperand, or
 * leaves its slot empty, and the queries, answers and commands all work from that shared slot
 * table. The operand's kind decides how it is queried, how its reply is shown, and which dialog
 * and command change it. Stored lines that do not parse are remembered in unread_, and the label
 * handler must get the user's consent before it overwrites one. Reading and saving go through the
 * callbacks of a UserStore, so the page does not touch the project itself.
 */
#include "onlinedisplay/user_page.h"

#include <cstdio>

#include "core/project.h"
#include "core/util.h"
#include "core/write_failure.h"
#include "editors/alloclist.h"
#include "editors/operand.h"
#include "editors/project_glue.h"
#include "pages_internal.h"
#include "plat/resources.h"
#include "plat/text.h"
#include "plat/files.h"

namespace onlinedisplay {

namespace {

using namespace editors;

bool WordBits(int kind) { return kind == kFlagWord || kind == kInputWord || kind == kOutputWord; }
// Call it after WordBits: any kind other than a flag or input word gets 'A'.
char BitLetter(int kind) { return kind == kFlagWord ? 'M' : kind == kInputWord ? 'E' : 'A'; }

}  // namespace

// The single gate into the slot table, for stored and typed text alike. Empty text, more than 255
// characters or a parse result other than 1 gives no operand.
std::optional<UserOperand> MakeUserOperand(const std::string& internal, int notation) {
  ParsedOperand p;
  if (internal.empty() || internal.size() > 255 || ParseOperand(internal, &p, notation) != 1) return std::nullopt;
  UserOperand u;
  u.kind = p.kind;
  u.n1 = p.n1, u.n2 = p.n2, u.n3 = p.n3;
  u.internal = internal;
  u.display = p.display;
  return u;
}

// The callbacks test for an open project on each call, since they run long after this function and
// the project may be closed by then. The file name, in contrast, is taken once, here.
UserStore ProjectUserStore() {
  UserStore s;
  s.read = [](int slot) {
    if (!core::IsProjectOpen()) return std::string();
    return core::GetProject().GetString("ONLINE", "USER_" + std::to_string(slot), "");
  };
  s.write = [](int slot, const std::string& internal) {
    if (core::IsProjectOpen()) core::GetProject().WriteString("ONLINE", "USER_" + std::to_string(slot), internal);
  };
  if (core::IsProjectOpen()) s.file = core::GetProject().GetFileName();
  s.symbol = [](const std::string& symbol) {
    if (!core::IsProjectOpen()) return std::string();
    const CAllocList* list = GetAllocList(&core::GetProject());
    const AllocEntry* e = list ? list->FindSymbol(symbol) : nullptr;
    // Empty when there is no list or no such symbol; OnLabel then reads the text as an operand.
    return e ? e->operand : std::string();
  };
  return s;
}

UserPage::UserPage(PageOwner& owner, UserStore store)
    : Page(owner, "User defined", "UserPg", 10, Scroll{0, kUserSlots - 1, 10, 0}), store_(std::move(store)) {
  // Stored texts that are no valid operand are not shown, so a project file cannot shape
  // commands; they are said once and stay in the file until the user puts another in their place.
  std::string lines;
  for (int i = 0; i < kUserSlots; ++i) {
    if (!store_.read) break;
    const std::string stored = store_.read(i);
    slots_[static_cast<std::size_t>(i)] = MakeUserOperand(stored, owner_.Notation());
    // An empty line is simply a free slot. Text that failed to parse goes into unread_ under its
    // slot number.
    if (stored.empty() || slots_[static_cast<std::size_t>(i)]) continue;
    unread_[i] = stored;
    // Names at most eight lines to keep the message short; with 11 of them, eight are listed and
    // the rest appear as "... and 3 more lines".
    if (unread_.size() <= 8) lines += Printf("\nUSER_%d=%s: it is no operand", i, stored.c_str());
  }
  if (unread_.size() > 8) lines += Printf("\n... and %zu more lines", unread_.size() - 8);
  if (!unread_.empty())
    owner_.Message(Printf("'%s'\n\nThese lines of the section [ONLINE] are not shown:\n%s\n\nEach stays in the file until "
                          "you agree to put another operand in its row.",
                          plat::PathText(store_.file).c_str(), lines.c_str()),
                   plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

// Two things can be absent: a null pointer means the row has no slot, an empty optional means the
// slot has no operand. Callers therefore test both s and *s.
std::optional<UserOperand>* UserPage::SlotOfRow(int row) {
  const int s = first_ + row;
  return row >= 0 && row < 10 && s < kUserSlots ? &slots_[static_cast<std::size_t>(s)] : nullptr;
}

const std::optional<UserOperand>* UserPage::SlotOfRow(int row) const {
  // The cast lets both versions share one range check; the other one changes nothing, and the
  // result is const again.
  return const_cast<UserPage*>(this)->SlotOfRow(row);
}

std::string UserPage::LabelOf(int row) const {
  const auto* s = SlotOfRow(row);
  return s && *s ? (*s)->display : "...";
}

// Program status and the error word have read commands of their own; the other kinds put "D"
// before the internal operand.
std::string UserPage::GetQuery(int item) {
  const auto* s = SlotOfRow(item - first_);
  if (!s || !*s) return {};
  const UserOperand& u = **s;
  if (u.kind == kProgramStatus) return "DP" + std::to_string(u.n1);
  if (u.kind == kErrorWord) return "DF";
  return "D" + u.internal;
}

void UserPage::ShowText(int item, std::string_view text) { ShowTextOverBits(item, text); }

void UserPage::OnAnswer(int item, std::string_view reply) {
  const auto* s = SlotOfRow(item - first_);
  if (!s || !*s) return;
  const std::string_view text = core::ReplyValue(reply);
  if (text.empty() || text[0] != '=') return ShowText(item, kCorrupted);
  const UserOperand& u = **s;
  std::int32_t v = 0;
  // Parsed for every kind, although the status and bit kinds look at single characters of the text
  // instead.
  core::ParseNumber(v, text.substr(1));
  std::string cell;
  switch (u.kind) {
    case kCounterWord: case kCounterPreselect: case kRegister: case kFunctionUnit:
    case kFlagWord: case kInputWord: case kOutputWord:
      cell = FormatWord(v, owner_.DisplayMode());
      break;
    case kTimerWord: case kTimerPreselect:
      // The controller counts in hundredths of a second: 1250 is shown as "12.50s". The unsigned
      // cast keeps values above 32767 from turning negative.
      cell = Printf("%.2lfs", static_cast<std::uint16_t>(v) * 0.01);
      break;
    // Position 5 counts from the '='. The length test comes first, so a shorter reply reads as
    // off.
    case kProgramStatus: cell = text.size() > 5 && text[5] == '3' ? kOn : kOff; break;
    case kProgram: cell = text.size() > 5 && text[5] != '0' ? kOn : kOff; break;
    case kErrorWord: cell = std::to_string(v); break;
    case kCounter: case kTimerOn: case kTimerOff: case kTimer: case kInitialFlag: case kFlag: case kErrorBit:
    case kInput: case kOutput:
      cell = text.size() > 1 && text[1] == '0' ? kOff : kOn;
      break;
    default: cell = std::string(text); break;
  }
  Row& row = rows_[static_cast<std::size_t>(item - first_)];
  SetCell(row.cells[0], cell);
  // Only word kinds have bits to show; for the others the boxes are cleared so that none remain
  // from an earlier operand.
  if (WordBits(u.kind)) SetBits(row, static_cast<std::uint16_t>(v));
  else ClearBits(row, false);
}

void UserPage::OnModify(int control) {
  if (control >= kValue && control < kValue + 10) return ModifyValue(control - kValue);
  if (const auto bit = BitOf(control)) ModifyBit(bit->first, bit->second);
}

// Changes one bit of a word. A negative n2 means the address has a single number: flag word 20,
// column 15 gives "MM20.0=1". With a second number, as in output word 3.1, the command is
// "MA3.1.0=1".
void UserPage::ModifyBit(int r, int c) {
  auto* s = SlotOfRow(r);
  if (!s || !*s || !WordBits((*s)->kind)) return;
  const UserOperand& u = **s;
  const char letter = BitLetter(u.kind);
  const int b = 15 - c;
  Box& box = rows_[static_cast<std::size_t>(r)].bits[static_cast<std::size_t>(c)];
  BitDialog d;
  const std::string prefix = std::string(OperandPrefix(owner_.Notation(), u.kind == kFlagWord ? kFlag : u.kind == kInputWord ? kInput : kOutput));
  d.operand = prefix + (u.n2 < 0 ? Printf("%d.%d", u.n1, b) : Printf("%d.%d.%d", u.n1, u.n2, b));
  d.oldValue = box.checked ? kOn : kOff;
  d.choice = box.checked ? 0 : 1;
  // Forcing is offered for input and output words with a single-number address, as the force
  // commands below have room for n1 and the bit alone.
  d.forceAllowed = u.kind != kFlagWord && u.n2 < 0 && owner_.CanForceOperands();
  if (!owner_.Dialogs().Bit(d) || d.choice < 0) return;
  // Choice 2 releases a forced bit, written as "=N". Release and force leave the box alone; the
  // next answer sets it.
  if (d.choice == 2) return void(owner_.QueueModify(Printf("M%cF%d.%d=N", letter, u.n1, b)));
  if (d.force) return void(owner_.QueueModify(Printf("M%cF%d.%d=%d", letter, u.n1, b, d.choice)));
  box.checked = d.choice == 1;
  owner_.QueueModify(u.n2 < 0 ? Printf("M%c%d.%d=%d", letter, u.n1, b, d.choice)
                              : Printf("M%c%d.%d.%d=%d", letter, u.n1, u.n2, b, d.choice));
}

// The operand's kind picks the dialog and the form of the command. A cancelled dialog or an
// unusable value queues nothing.
void UserPage::ModifyValue(int r) {
  auto* s = SlotOfRow(r);
  if (!s || !*s) return;
  const UserOperand& u = **s;
  const std::string cell = rows_[static_cast<std::size_t>(r)].cells[0].text;
  auto refuse = [this](bool force) {
    owner_.Message(force ? kInvalidForceValue : kInvalidValue, plat::MB_OK | plat::MB_ICONEXCLAMATION);
  };
  // The bit dialog with the cell's state; inputs and outputs may also force and release.
  BitDialog bit;
  auto askBit = [&](bool io) {
    bit.operand = u.display;
    bit.oldValue = cell;
    // Suggests the opposite of what the cell shows: choice 1 when it is off, otherwise 0.
    bit.choice = EqualsNoCase(cell, kOff) ? 1 : 0;
    bit.forceAllowed = io && owner_.CanForceOperands();
    // Choice 2, the release, passes for inputs and outputs alone, so the other callers can rely on
    // 0 or 1.
    return owner_.Dialogs().Bit(bit) && bit.choice >= 0 && (io || bit.choice <= 1);
  };
  switch (u.kind) {
    case kCounterWord: case kCounterPreselect: case kRegister: case kFunctionUnit: case kFlagWord:
    case kErrorWord: case kErrorBit: case kInputWord: case kOutputWord: {
      OperandDialog d;
      const bool error = u.kind == kErrorWord || u.kind == kErrorBit;
      d.operand = error ? "ZVK Error" : u.display;
      d.oldValue = cell;
      // The cell of an error bit holds an on or off text, not a number, so 0 is offered instead.
      d.newValue = u.kind == kErrorBit ? "0" : cell;
      d.forceAllowed = (u.kind == kInputWord || u.kind == kOutputWord) && owner_.CanForceOperands();
      if (!owner_.Dialogs().Operand(d)) return;
      const auto v = WordValue(d.newValue, d.force);
      if (!v) return refuse(d.force);
      // Both error kinds are written with the same command, whichever of them the row shows.
      if (error) return void(owner_.QueueModify("MF=" + *v));
      if (d.force) return void(owner_.QueueModify(Printf("M%sF%d=%s", u.kind == kInputWord ? "EW" : "AW", u.n1, v->c_str())));
      owner_.QueueModify("M" + u.internal + "=" + *v);
      return;
    }
    case kTimerWord: case kTimerPreselect: {
      TimerWordDialog d;
      d.operand = u.display + " [s]";
      d.oldValue = d.newValue = cell;
      if (!owner_.Dialogs().TimerWord(d)) return;
      // The dialog delivers hundredths of a second, the unit OnAnswer scales back for display, so
      // 12.50 s is sent as 1250.
      owner_.QueueModify("M" + u.internal + "=" + std::to_string(d.hundredths));
      return;
    }
    case kProgramStatus: case kProgram: {
      if (!askBit(false)) return;
      // Choice 1 sends "RP" for both kinds. Choice 0 depends on the kind: "BP" for the status,
      // "SP" for the program.
      const char* f = bit.choice == 1 ? "RP%d" : u.kind == kProgramStatus ? "BP%d" : "SP%d";
      owner_.QueueModify(Printf(f, u.n1));
      return;
    }
    case kInput: case kOutput: {
      if (!askBit(true)) return;
      const char letter = u.kind == kInput ? 'E' : 'A';
      if (bit.choice == 2) return void(owner_.QueueModify(Printf("M%cF%d.%d=N", letter, u.n1, u.n2)));
      // The two formats differ by the F and take the same arguments in the same order.
      owner_.QueueModify(Printf(bit.force ? "M%cF%d.%d=%d" : "M%c%d.%d=%d", letter, u.n1, u.n2, bit.choice));
      return;
    }
    case kCounter: case kTimerOn: case kTimerOff: case kTimer: case kInitialFlag: case kFlag:
      if (askBit(false)) owner_.QueueModify("M" + u.internal + "=" + std::to_string(bit.choice));
      return;
    default:
      return;
  }
}

void UserPage::OnClick(int control) {
  const auto bit = BitOf(control);
  if (!bit) return;
  const auto* s = SlotOfRow(bit->first);
  if (!s || !*s || !WordBits((*s)->kind)) return;
  const UserOperand& u = **s;
  const int b = 15 - bit->second;
  // The box already shows the state the click gave it, so it is sent without being inverted.
  const int state = rows_[static_cast<std::size_t>(bit->first)].bits[static_cast<std::size_t>(bit->second)].checked ? 1 : 0;
  owner_.QueueModify(u.n2 < 0 ? Printf("M%c%d.%d=%d", BitLetter(u.kind), u.n1, b, state)
                              : Printf("M%c%d.%d.%d=%d", BitLetter(u.kind), u.n1, u.n2, b, state));
}

// Does not look at the slot, so rows without an operand can be selected too; the modify methods
// return early for them.
int UserPage::SelectableControl(int control) const {
  return (control >= kValue && control < kValue + 10) || BitOf(control) ? control : -1;
}

std::string UserPage::TooltipOperand(int control) const {
  if (control >= kValue && control < kValue + 10) {
    const auto* s = SlotOfRow(control - kValue);
    return s && *s ? (*s)->internal : std::string();
  }
  const auto bit = BitOf(control);
  if (!bit) return {};
  const auto* s = SlotOfRow(bit->first);
  if (!s || !*s || !WordBits((*s)->kind)) return {};
  return Printf("%c%d.%d", BitLetter((*s)->kind), (*s)->n1, 15 - bit->second);
}

// Gives a row a new operand or empties it. The order matters: consent first, then the copy of the
// file, and only then the slot, the store and the display, so a refusal or a failed copy leaves
// all of them as they were.
void UserPage::OnLabel(int row, const std::string& text) {
  auto* s = SlotOfRow(row);
  if (!s) return;
  const int slot = first_ + row;
  if (const auto it = unread_.find(slot); it != unread_.end()) {
    // Without a file name there is nothing to copy, and the question leaves out the sentence about
    // the kept file.
    const std::string kept = store_.file.empty() ? std::string() : plat::KeptName(store_.file);
    const std::string q =
        Printf("'%s'\n\n[ONLINE] USER_%d=%s\nThe line is no operand. Replace it?%s", plat::PathText(store_.file).c_str(),
               slot, it->second.c_str(),
               kept.empty() ? "" : ("\n\nThe file as it is now is kept as '" + plat::PathText(kept) + "'.").c_str());
    if (owner_.Message(q, plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES) return;
    // Removes an older failure so that the report below speaks of this copy.
    plat::ClearLastWriteFailure();
    // file-io: UserPage::OnLabel
    if (!kept.empty() && plat::KeepOriginal(store_.file).empty()) {
      // Returns before the erase: the entry stays in unread_, and the next attempt asks again.
      core::ReportWriteFailure();
      return;
    }
    unread_.erase(it);
  }
  if (text.empty()) {
    s->reset();
  } else {
    // A symbol wins over an operand spelled the same way; text that is no symbol is converted by
    // the notation.
    std::string internal = store_.symbol ? store_.symbol(text) : std::string();
    if (internal.empty()) OperandToInternal(text, internal, owner_.Notation());
    *s = MakeUserOperand(internal, owner_.Notation());
    if (!*s) owner_.Message(kInvalidOperand, plat::MB_OK | plat::MB_ICONSTOP);
  }
  // An empty slot is stored as an empty string, after a cleared label as well as after an invalid
  // one.
  if (store_.write) store_.write(slot, *s ? (*s)->internal : std::string());
  rows_[static_cast<std::size_t>(row)].label = LabelOf(row);
  // Blanks the value, which belonged to the previous operand, until the next answer arrives.
  ShowText(slot, "");
}

}  // namespace onlinedisplay
