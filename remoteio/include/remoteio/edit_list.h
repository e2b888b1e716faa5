// The editable tree list without windows: a tree of nodes of which the visible ones are the list's
// rows (a collapsed node hides its subtree), and the values one cell editor carries during one
// edit with their load and save checks.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "remoteio/cell_edit.h"

namespace rio {

struct EditListNode {
  EditListNode* parent = nullptr;  // the root for top-level nodes
  EditListNode* firstChild = nullptr;
  EditListNode* next = nullptr;
  EditListNode* prev = nullptr;
  int row = -1;  // -1 while hidden
  std::string text;
  bool textCallback = false;  // the label is asked of the owner
  int image = 0;
  std::uintptr_t data = 0;  // the owner's; never read here
  bool collapsed = true;
  int cellType = kCellNone;
  int depth = 0;

  EditListNode* LastChild() const;
};

// What InsertNode takes of a list item.
struct EditListItem {
  std::string text;
  bool textCallback = false;
  int image = 0;
  std::uintptr_t data = 0;
};

class EditTree {
 public:
  enum class At { First, Last };

  EditTree();
  ~EditTree();
  EditTree(const EditTree&) = delete;
  EditTree& operator=(const EditTree&) = delete;

  // parent nullptr: the top level. The node shows at once when its place is visible.
  EditListNode* InsertNode(const EditListItem& item, EditListNode* parent, At at);
  // As next sibling of after, under after's parent.
  EditListNode* InsertNode(const EditListItem& item, EditListNode* after);
  void DeleteNode(EditListNode* node);
  void DeleteAllNodes();
  // code 1 collapse, 2 expand, 3 toggle; 0 when the rows changed, 1 otherwise.
  int Expand(EditListNode* node, int code);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  EditListNode* NodeOfRow(int row) const;
  int FindRow(const EditListNode* node) const;
  EditListNode* FirstTopLevelForTesting() const { return root_.firstChild; }
  bool Owns(const EditListNode* node) const;

 private:
  EditListNode* Link(const EditListItem& item, EditListNode* parent, EditListNode* prev);
  void Place(EditListNode* node);
  void Hide(EditListNode* node);
  void Renumber(int from);
  void Free(EditListNode* node);

  EditListNode root_;
  std::vector<EditListNode*> rows_;
};

// One entry of a drop-down or pick list: its text and the owner's value.
struct CellEntry {
  std::string text;
  long long value = 0;
};

// The values of the open cell: the owner fills them when the edit begins and reads them when it
// ends (checked by then).
struct CellValues {
  std::string text;
  int maxText = 0;
  int signedValue = 0, signedMax = 0, signedMin = 0;
  std::uint32_t unsignedValue = 0, unsignedMax = 0, unsignedMin = 0;
  std::vector<CellEntry> entries;
  int listIndex = -1;
  int check = 0;  // 0, 1, 2 undetermined
  std::uint32_t ip = 0;  // first field in the most significant byte

  CellLimits Limits(int cellType) const;
  // A number cell's start: signed cells take the signed fields, every other the unsigned ones.
  void SetNumber(int cellType, long long value, const CellLimits& limits);
  // Every number and list value back to its starting state, as a new edit begins.
  void ClearForType(int cellType);
};

// The editor's text of the values, by cell type.
std::string LoadCellText(int cellType, const CellValues& v);
// The typed text read into the values; the message when it is refused (values unchanged then).
std::optional<std::string> SaveCellText(int cellType, const std::string& text, CellValues& v);
// A spin step on the edit's text: the new text, or nothing when the step leaves the range or the
// text does not read as a number within it.
std::optional<std::string> SpinStep(int cellType, const std::string& text, const CellValues& v, int delta);
// The spin button's range.
std::pair<long long, long long> SpinRange(int cellType, const CellValues& v);

// "a.b.c.d" with the first field in the most significant byte; nothing for any other text.
std::optional<std::uint32_t> ParseIpText(const std::string& text);
std::string IpText(std::uint32_t ip);

}  // namespace rio
