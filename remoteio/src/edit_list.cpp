/*
 * Keeps a tree of list items together with the flat array of rows now visible, and turns cell
 * values into edit text and back. Inserting, deleting and expanding change both structures, so a
 * node's row is its index in rows_, or -1 while it is hidden. The cell half loads a value as text,
 * checks edited text against the limits of its type and stores it only if it passes; a spin step
 * makes the same kind of check but hands back text and stores nothing.
 */
#include "remoteio/edit_list.h"

#include <core/services.h>

#include <algorithm>
#include <climits>

namespace rio {

EditListNode* EditListNode::LastChild() const {
  EditListNode* c = firstChild;
  while (c && c->next) c = c->next;
  return c;
}

EditTree::EditTree() { root_.collapsed = false; }

EditTree::~EditTree() { DeleteAllNodes(); }

// Links behind prev, or at the head of parent's children if prev is null. Parent must already be
// known to belong to this tree, which both callers check. Children of the root get depth 0, their
// children 1.
EditListNode* EditTree::Link(const EditListItem& item, EditListNode* parent, EditListNode* prev) {
  auto* n = new EditListNode;
  n->text = item.text;
  n->textCallback = item.textCallback;
  n->image = item.image;
  n->data = item.data;
  n->parent = parent;
  n->depth = parent == &root_ ? 0 : parent->depth + 1;
  n->prev = prev;
  if (prev) {
    n->next = prev->next;
    prev->next = n;
  } else {
    n->next = parent->firstChild;
    parent->firstChild = n;
  }
  if (n->next) n->next->prev = n;
  // Only after the links are set, since Place finds the row through prev and parent.
  Place(n);
  return n;
}

// A null parent means the top level. Appending walks the whole sibling list to find its end; a
// parent from another tree gives null.
EditListNode* EditTree::InsertNode(const EditListItem& item, EditListNode* parent, At at) {
  if (!parent) parent = &root_;
  if (!Owns(parent)) return nullptr;
  return Link(item, parent, at == At::First ? nullptr : parent->LastChild());
}

EditListNode* EditTree::InsertNode(const EditListItem& item, EditListNode* after) {
  if (!after || after == &root_ || !Owns(after)) return nullptr;
  return Link(item, after->parent, after);
}

// Follows the node's own parent pointers up to this tree's root. That tells a node of another tree
// apart, but the node is read, so it must not have been freed.
bool EditTree::Owns(const EditListNode* node) const {
  for (const EditListNode* p = node; p; p = p->parent)
    if (p == &root_) return true;
  return false;
}

void EditTree::Renumber(int from) {
  for (int r = std::max(from, 0); r < RowCount(); ++r) rows_[static_cast<std::size_t>(r)]->row = r;
}

// Inserts the node into the visible rows, then its children unless it is collapsed. If the sibling
// or parent that decides the row is hidden, the node stays hidden too. Children are placed in
// order because each one finds its row through the sibling before it.
void EditTree::Place(EditListNode* node) {
  int at = -1;
  if (node->prev) {
    if (node->prev->row < 0) return;
    // Behind the last visible row of the sibling's subtree.
    EditListNode* last = node->prev;
    while (last->firstChild && !last->collapsed) last = last->LastChild();
    // With prev at row 4, open and holding two leaves, last ends at row 6 and the node goes to row
    // 7.
    at = last->row + 1;
  } else if (node->parent == &root_) {
    at = 0;
  } else {
    if (node->parent->row < 0 || node->parent->collapsed) return;
    at = node->parent->row + 1;
  }
  rows_.insert(rows_.begin() + at, node);
  Renumber(at);
  if (!node->collapsed)
    for (EditListNode* c = node->firstChild; c; c = c->next) Place(c);
}

// Takes the whole branch out of the rows, children before their parent. The collapsed flags stay
// as they are, so a later Place brings nested branches back in their former state.
void EditTree::Hide(EditListNode* node) {
  for (EditListNode* c = node->firstChild; c; c = c->next) Hide(c);
  if (node->row < 0) return;
  const int at = node->row;
  rows_.erase(rows_.begin() + at);
  node->row = -1;
  Renumber(at);
}

void EditTree::Free(EditListNode* node) {
  while (node->firstChild) {
    EditListNode* c = node->firstChild;
    node->firstChild = c->next;
    Free(c);
  }
  delete node;
}

// The order matters: Hide needs the branch complete, and the neighbours must be relinked while the
// node's own links can still be read. Null, the root and foreign nodes are ignored.
void EditTree::DeleteNode(EditListNode* node) {
  if (!node || node == &root_ || !Owns(node)) return;
  Hide(node);
  if (node->prev) node->prev->next = node->next;
  else node->parent->firstChild = node->next;
  if (node->next) node->next->prev = node->prev;
  Free(node);
}

void EditTree::DeleteAllNodes() {
  while (root_.firstChild) DeleteNode(root_.firstChild);
}

// Code 1 collapses, 2 expands and 3 toggles. The result is 0 if the state changed on a visible
// node. A hidden node changes its flag as well but returns 1, like a call that changed nothing.
int EditTree::Expand(EditListNode* node, int code) {
  if (!node || node == &root_ || !node->firstChild || !Owns(node)) return 1;
  const bool collapse = code == 1 || (code == 3 && !node->collapsed);
  if (code < 1 || code > 3 || collapse == node->collapsed) return 1;
  if (collapse) {
    for (EditListNode* c = node->firstChild; c; c = c->next) Hide(c);
    node->collapsed = true;
  } else {
    // Cleared first, because Place refuses the children of a collapsed parent.
    node->collapsed = false;
    if (node->row >= 0)
      for (EditListNode* c = node->firstChild; c; c = c->next) Place(c);
  }
  return node->row >= 0 ? 0 : 1;
}

EditListNode* EditTree::NodeOfRow(int row) const {
  return row >= 0 && row < RowCount() ? rows_[static_cast<std::size_t>(row)] : nullptr;
}

int EditTree::FindRow(const EditListNode* node) const {
  auto it = std::find(rows_.begin(), rows_.end(), node);
  return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

// ---- cell values ----

CellLimits CellValues::Limits(int cellType) const {
  switch (cellType) {
    case kCellSigned: return {signedMin, signedMax, 0};
    case kCellUnsigned:
    case kCellHex: return {unsignedMin, unsignedMax, 0};
    case kCellPercent: return {0, 100, 0};
    case kCellText: return {0, 0, maxText};
    default: return {};
  }
}

// Percent shares the unsigned fields; just the signed type has its own set.
void CellValues::SetNumber(int cellType, long long value, const CellLimits& limits) {
  if (cellType == kCellSigned) {
    signedValue = static_cast<int>(value);
    signedMin = static_cast<int>(limits.min);
    signedMax = static_cast<int>(limits.max);
  } else {
    unsignedValue = static_cast<std::uint32_t>(value);
    unsignedMin = static_cast<std::uint32_t>(limits.min);
    unsignedMax = static_cast<std::uint32_t>(limits.max);
  }
}

void CellValues::ClearForType(int cellType) {
  switch (cellType) {
    case kCellText: maxText = 0; break;
    case kCellSigned: signedValue = signedMax = signedMin = 0; break;
    case kCellUnsigned:
    case kCellHex:
    case kCellPercent: unsignedValue = unsignedMax = unsignedMin = 0; break;
    case kCellCombo:
    case kCellPick:
      entries.clear();
      // No entry is chosen, which LoadCellText shows as an empty text.
      listIndex = -1;
      break;
    case kCellCheck: check = 0; break;
    case kCellIp: ip = 0; break;
    default: break;
  }
}

std::string LoadCellText(int cellType, const CellValues& v) {
  switch (cellType) {
    case kCellText: return v.text;
    case kCellSigned: return CellText(cellType, v.signedValue);
    case kCellUnsigned:
    case kCellHex:
    case kCellPercent: return CellText(cellType, v.unsignedValue);
    case kCellIp: return IpText(v.ip);
    case kCellCombo:
    case kCellPick:
      return v.listIndex >= 0 && v.listIndex < static_cast<int>(v.entries.size())
                 ? v.entries[static_cast<std::size_t>(v.listIndex)].text
                 : std::string();
    default: return {};
  }
}

// Returns the message for a refused text and leaves v unchanged then; nullopt means there is
// nothing to report. An address that does not parse is dropped silently and the old one stays.
std::optional<std::string> SaveCellText(int cellType, const std::string& text, CellValues& v) {
  if (cellType == kCellIp) {
    // The field's own mask keeps its text an address.
    if (auto ip = ParseIpText(text)) v.ip = *ip;
    return std::nullopt;
  }
  CellCheck c = CheckCell(cellType, text, v.Limits(cellType));
  if (!c.ok) return c.message;
  switch (cellType) {
    case kCellText: v.text = text; break;
    case kCellSigned: v.signedValue = static_cast<int>(c.value); break;
    case kCellUnsigned:
    case kCellHex:
    case kCellPercent: v.unsignedValue = static_cast<std::uint32_t>(c.value); break;
    default: break;
  }
  return std::nullopt;
}

// Bounds that span no range, such as 0 and 0, are replaced by the full 32-bit range of the type.
std::pair<long long, long long> SpinRange(int cellType, const CellValues& v) {
  switch (cellType) {
    case kCellSigned:
      return v.signedMin < v.signedMax ? std::pair<long long, long long>{v.signedMin, v.signedMax}
                                       : std::pair<long long, long long>{INT_MIN, INT_MAX};
    case kCellUnsigned:
    case kCellHex:
      return v.unsignedMin < v.unsignedMax ? std::pair<long long, long long>{v.unsignedMin, v.unsignedMax}
                                           : std::pair<long long, long long>{0, 0xFFFFFFFFLL};
    case kCellPercent: return {0, 100};
    default: return {0, 0};
  }
}

// A step past the range is refused, not clamped: 98 in a percent cell with a delta of 5 gives
// nullopt.
std::optional<std::string> SpinStep(int cellType, const std::string& text, const CellValues& v, int delta) {
  if (cellType < kCellSigned || cellType > kCellPercent) return std::nullopt;
  const auto [lo, hi] = SpinRange(cellType, v);
  CellCheck c = CheckCell(cellType, text, {lo, hi, 0});
  if (!c.ok) return std::nullopt;
  // Added in 64 bits, so a step up from 4294967295 is seen as out of range instead of wrapping to
  // 0.
  const long long next = c.value + delta;
  if (next < lo || next > hi) return std::nullopt;
  return CellText(cellType, next);
}

std::optional<std::uint32_t> ParseIpText(const std::string& text) {
  // Like an address field: blank fields read 0, a field above 255 is held at 255.
  std::uint32_t ip = 0;
  int fields = 0;
  std::size_t i = 0;
  while (fields < 4) {
    unsigned f = 0;
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // A fourth digit is refused even when it changes nothing, as in 0001.
      if (++digits > 3) return std::nullopt;
      f = f * 10 + static_cast<unsigned>(text[i++] - '0');
    }
    while (i < text.size() && text[i] == ' ') ++i;
    ip = ip << 8 | std::min(f, 255u);
    if (++fields < 4) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
  }
  if (i != text.size()) return std::nullopt;
  return ip;
}

std::string IpText(std::uint32_t ip) {
  return core::Format("%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
}

}  // namespace rio
