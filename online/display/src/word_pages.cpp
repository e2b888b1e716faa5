// Inputs, outputs, flag words and registers: a screen (registers: half a screen) read with one
// block command, word and bit modifies, forced ones on inputs and outputs.
#include <cstdio>

#include "core/util.h"
#include "editors/operand.h"
#include "pages_internal.h"
#include "plat/resources.h"

namespace onlinedisplay {

// Registers fill 30 rows and have no bits; the other kinds show 10 rows, with bits.
WordPage::WordPage(PageOwner& owner, const WordPageKind& k)
    : Page(owner, k.caption, k.key, k.registers ? 30 : 10, Scroll{0, k.rangeMax, k.registers ? 30 : 10, 0}), k_(k) {}

// An item is one block command, not a row. Registers need two for the screen, first_ and first_ +
// 1; the other kinds need one.
void WordPage::SetFirst(int first) {
  Page::SetFirst(first);
  last_ = k_.registers ? first_ + 1 : first_;
}

std::string WordPage::LabelOf(int row) const { return Prefix(k_.labelKind) + std::to_string(first_ + row); }

// The second register block starts 15 further on: with first_ at 40 the two queries are "DR40-"
// and "DR55-".
std::string WordPage::GetQuery(int item) {
  return Printf(k_.read, item == first_ ? first_ : first_ + 15);
}

int WordPage::FieldsPerItem() const { return k_.registers ? 15 : 10; }

// One reply carries a whole block of values, each behind its own '='. The second register block
// begins at row 15, so its last value lands in row 29, the last of the 30.
void WordPage::OnAnswer(int item, std::string_view reply) {
  if (item < first_ || item > last_) return;
  const std::string_view text = core::ReplyValue(reply);
  const int base = FieldsPerItem() * (item - first_);
  std::size_t pos = 0;
  for (int r = 0; r < FieldsPerItem(); ++r) {
    if (pos >= text.size() || text[pos] != '=') return ShowText(item, kCorrupted);
    std::int32_t v = 0;
    // Steps over the '=' and the digits: in "=12=7" pos goes from 0 to 3, where the next '=' must
    // stand. A missing one ends the reading, and the rows before it keep their new values.
    pos += 1 + core::ParseNumber(v, text.substr(pos + 1));
    Row& row = rows_[static_cast<std::size_t>(base + r)];
    SetCell(row.cells[0], FormatWord(v, owner_.DisplayMode()));
    if (!k_.registers) SetBits(row, static_cast<std::uint16_t>(v));
  }
}

void WordPage::ShowText(int item, std::string_view text) {
  const int r = item - first_;
  if (r < 0 || r >= static_cast<int>(rows_.size())) return;
  Row& row = rows_[static_cast<std::size_t>(r)];
  row.cells[0].text = std::string(text);
  if (!k_.registers) ClearBits(row, true);
}

void WordPage::Queue(const std::string& command) { owner_.QueueModify(command); }

void WordPage::OnModify(int control) {
  const int cells = static_cast<int>(rows_.size());
  // A kind without a force command has a null forceWord, so the dialogs do not offer forcing for
  // it.
  const bool forceAllowed = k_.forceWord && owner_.CanForceOperands();
  if (control >= kValue && control < kValue + cells) {
    const int r = control - kValue;
    Row& row = rows_[static_cast<std::size_t>(r)];
    OperandDialog d;
    d.operand = row.label;
    d.oldValue = d.newValue = row.cells[0].text;
    d.forceAllowed = forceAllowed;
    if (!owner_.Dialogs().Operand(d)) return;
    const auto v = WordValue(d.newValue, d.force);
    if (!v) {
      owner_.Message(d.force ? kInvalidForceValue : kInvalidValue, plat::MB_OK | plat::MB_ICONEXCLAMATION);
      return;
    }
    char buf[300];
    // Relies on the dialog setting force only when it was allowed, because forceWord is null for
    // flag words and registers. Row 2 with first_ at 10 addresses word 12.
    std::snprintf(buf, sizeof buf, d.force ? k_.forceWord : k_.word, first_ + r, v->c_str());
    Queue(buf);
    return;
  }
  // Registers must stop here, as their bit formats are null.
  const auto bit = k_.registers ? std::nullopt : BitOf(control);
  if (!bit) return;
  const auto [r, c] = *bit;
  Box& box = rows_[static_cast<std::size_t>(r)].bits[static_cast<std::size_t>(c)];
  BitDialog d;
  d.operand = Prefix(k_.bitKind) + std::to_string(first_ + r) + "." + std::to_string(15 - c);
  d.oldValue = box.checked ? kOn : kOff;
  d.choice = box.checked ? 0 : 1;
  d.forceAllowed = forceAllowed;
  if (!owner_.Dialogs().Bit(d) || d.choice < 0) return;
  char buf[64];
  if (d.choice == 2) {
    // Kinds that cannot be forced have no release command, and nothing is sent.
    if (!k_.release) return;
    std::snprintf(buf, sizeof buf, k_.release, first_ + r, 15 - c);
  } else if (d.force && k_.forceBit) {
    std::snprintf(buf, sizeof buf, k_.forceBit, first_ + r, 15 - c, d.choice);
  } else {
    std::snprintf(buf, sizeof buf, k_.bit, first_ + r, 15 - c, d.choice);
    // Only a plain modify updates the box at once; after a force or release it waits for the next
    // answer.
    box.checked = d.choice == 1;
  }
  Queue(buf);
}

void WordPage::OnClick(int control) {
  const auto bit = k_.registers ? std::nullopt : BitOf(control);
  if (!bit) return;
  const auto [r, c] = *bit;
  char buf[64];
  // Sends the state the box has after the click; column c is bit 15 - c.
  std::snprintf(buf, sizeof buf, k_.bit, first_ + r, 15 - c,
                rows_[static_cast<std::size_t>(r)].bits[static_cast<std::size_t>(c)].checked ? 1 : 0);
  Queue(buf);
}

int WordPage::SelectableControl(int control) const {
  if (control >= kValue && control < kValue + static_cast<int>(rows_.size())) return control;
  if (!k_.registers && BitOf(control)) return control;
  return -1;
}

std::string WordPage::TooltipOperand(int control) const {
  if (control >= kValue && control < kValue + static_cast<int>(rows_.size())) return Printf(k_.tipWord, first_ + control - kValue);
  // Has to come before the bit tooltip, whose format is null for registers.
  if (k_.registers) return {};
  if (const auto bit = BitOf(control)) return Printf(k_.tipBit, first_ + bit->first, 15 - bit->second);
  return {};
}

// The formats must fit the calls above: word commands take the number and the value text, bit
// commands the word, bit and state, the release just the word and bit.
const WordPageKind kInputs{"Inputs", "InputsPg", editors::kInputWord, editors::kInput, 255, false,
                           "DEW%d-", "MEW%d=%s", "MEWF%d=%s", "ME%d.%d=%d", "MEF%d.%d=%d", "MEF%d.%d=N", "EW%d", "E%d.%d"};
const WordPageKind kOutputs{"Outputs", "OutputsPg", editors::kOutputWord, editors::kOutput, 255, false,
                            "DAW%d-", "MAW%d=%s", "MAWF%d=%s", "MA%d.%d=%d", "MAF%d.%d=%d", "MAF%d.%d=N", "AW%d", "A%d.%d"};
// The null entries are the force and release commands; the code above tests for them before it
// offers or sends one.
const WordPageKind kFlagWords{"Flag Words", "FlagWordPg", editors::kFlagWord, editors::kFlag, 9999, false,
                              "DMW%d-", "MMW%d=%s", nullptr, "MM%d.%d=%d", nullptr, nullptr, "MW%d", "M%d.%d"};
// The -1 stands in for a bit kind and is not used, since registers return before any bit handling.
// The true flag selects the layout of 30 rows in two blocks.
const WordPageKind kRegisters{"Registers", "RegistersPg", editors::kRegister, -1, 255, true,
                              "DR%d-", "MR%d=%s", nullptr, nullptr, nullptr, nullptr, "R%d", nullptr};

}  // namespace onlinedisplay
