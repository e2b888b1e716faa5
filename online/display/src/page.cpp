/*
 * Holds what the display pages share: scrolling, the mapping of items to rows, and the formatting
 * and parsing of word values. A scroll request becomes a distance in ScrollDelta, and SetFirst
 * applies it, relabelling and emptying the rows. Answers then refill them through SetCell and
 * SetBits. The item range first_ to last_ ties the two halves together, as an item's row is its
 * number minus first_.
 */
#include "onlinedisplay/page.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "core/util.h"
#include "editors/operand.h"
#include "pages_internal.h"

namespace onlinedisplay {

// The last first row that still fills the page: 0 to 255 with ten rows gives 246. A list shorter
// than the page gives min, so it cannot scroll.
int Scroll::Limit() const { return std::max(min, max - std::max(page, 1) + 1); }

int ScrollDelta(const Scroll& s, ScrollCode code, int thumb) {
  const int p = s.pos, n = s.page, L = s.Limit();
  switch (code) {
    case ScrollCode::LineUp: return p == 0 ? 0 : -1;
    case ScrollCode::LineDown: return L - p < 2 ? L - p : 1;
    case ScrollCode::PageUp: return -std::min(n, p);
    case ScrollCode::PageDown: return n >= L - p ? L - p : n;
    case ScrollCode::Top: return -p;
    case ScrollCode::Bottom: return L - p;
    case ScrollCode::Thumb: return thumb - p;
    case ScrollCode::EndScroll: return 0;
  }
  return 0;
}

// Only the low 16 bits count: -1 prints as "-1" signed, "65535" unsigned and "FFFF" hexadecimal.
std::string FormatWord(std::int32_t value, int mode, bool dollar) {
  char buf[16];
  const auto w = static_cast<std::uint16_t>(value);
  if (mode == kSigned) std::snprintf(buf, sizeof buf, "%hd", static_cast<short>(w));
  else if (mode == kHexadecimal) std::snprintf(buf, sizeof buf, dollar ? "$%04hX" : "%04hX", w);
  else std::snprintf(buf, sizeof buf, "%hu", w);
  return buf;
}

// Moves pos past the number only on success. The digit check rejects a parsed stretch that holds
// no digit at all.
std::optional<std::int32_t> NumberAt(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  std::int32_t v = 0;
  const std::size_t end = pos + core::ParseNumber(v, text.substr(pos));
  bool digit = false;
  for (std::size_t i = pos; i < end; ++i) digit = digit || std::isxdigit(static_cast<unsigned char>(text[i]));
  if (!digit) return std::nullopt;
  pos = end;
  return v;
}

Page::Page(PageOwner& owner, std::string caption, std::string key, int rows, Scroll scroll)
    : owner_(owner), caption_(std::move(caption)), key_(std::move(key)), scroll_(scroll),
      rows_(static_cast<std::size_t>(rows)) {}

void Page::SetFirst(int first) {
  scroll_.pos = std::clamp(first, scroll_.min, scroll_.Limit());
  first_ = scroll_.pos;
  last_ = first_ + static_cast<int>(rows_.size()) - 1;
  // Labels are made after first_ is set because LabelOf computes from it. The cells are emptied
  // since their contents belonged to the previous items.
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) rows_[static_cast<std::size_t>(r)].label = LabelOf(r);
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) ClearRow(r);
}

void Page::ClearRow(int r) {
  Row& row = rows_[static_cast<std::size_t>(r)];
  for (Cell& c : row.cells) c.text.clear();
  for (Box& b : row.bits) b.checked = false;
  row.status.checked = false;
  row.list = -1;
}

void Page::OnClick(int) {}

void Page::OnListSelect(int, int) {}

int Page::SelectableControl(int) const { return -1; }

std::string Page::TooltipOperand(int) const { return {}; }

void Page::Scrolled(ScrollCode code, int thumb) {
  const int d = ScrollDelta(scroll_, code, thumb);
  if (d != 0) SetFirst(scroll_.pos + d);
}

void Page::Wheel(int rows) {
  const int target = std::clamp(scroll_.pos + rows, scroll_.min, scroll_.Limit());
  // An unchanged position is skipped, as SetFirst would blank the rows until new answers arrive.
  if (target != scroll_.pos) SetFirst(target);
}

std::string Page::Title() const {
  const std::string& first = rows_.empty() ? caption_ : rows_.front().label;
  return first.empty() || rows_.empty() ? caption_ : caption_ + " " + first;
}

// Sixteen boxes make a row, so kBitBox + 35 is row 2, box 3.
std::optional<std::pair<int, int>> Page::BitOf(int control) const {
  const int k = control - kBitBox;
  if (k < 0 || k >= static_cast<int>(rows_.size()) * 16 || control > kBitBoxLast) return std::nullopt;
  return std::make_pair(k / 16, k % 16);
}

void Page::SetCell(Cell& c, const std::string& text) {
  c.enabled = true;
  if (c.text != text) c.text = text;
}

// Box 0 shows bit 15 and box 15 shows bit 0, so 0x8001 checks the two outer boxes. With from at 8
// only the low byte is shown.
void Page::SetBits(Row& r, std::uint16_t value, int from) {
  for (int c = from; c < 16; ++c) {
    r.bits[static_cast<std::size_t>(c)].checked = (value >> (15 - c)) & 1;
    r.bits[static_cast<std::size_t>(c)].enabled = true;
  }
}

void Page::ClearBits(Row& r, bool enabled) {
  for (Box& b : r.bits) b = {false, enabled};
}

void Page::ShowTextOverBits(int item, std::string_view text) {
  const int r = item - first_;
  if (r < 0 || r >= static_cast<int>(rows_.size())) return;
  Row& row = rows_[static_cast<std::size_t>(r)];
  row.cells[0] = {std::string(text), false};
  ClearBits(row, false);
}

std::string Printf(const char* f, ...) {
  char buf[320];
  va_list a;
  va_start(a, f);
  std::vsnprintf(buf, sizeof buf, f, a);
  va_end(a);
  return buf;
}

std::string Page::Prefix(int kind) const { return std::string(editors::OperandPrefix(owner_.Notation(), kind)); }

}  // namespace onlinedisplay
