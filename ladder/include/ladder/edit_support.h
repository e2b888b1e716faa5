// What the in-place editor of operands, labels and comments leans on: the registry of the open
// edit windows with the flags of what they edit, the editor commands on an edit's text (undo,
// clipboard, delete, find and replace), and IEC text drawn in the colours of its tokens.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ladder/painter.h"
#include "ladder/search.h"

namespace ladder {

// Flag of an edit whose text may take an operand inserted from outside.
inline constexpr uint32_t kEditOperandInsert = 0x800;

// Library-wide; a window is any handle the caller's window system gives.
class EditWindowRegistry {
 public:
  // Whether a window still exists; dead entries are dropped at every change.
  explicit EditWindowRegistry(std::function<bool(const void*)> alive = {}) : alive_(std::move(alive)) {}
  void SetAliveForTesting(std::function<bool(const void*)> alive) { alive_ = std::move(alive); }
  void Register(const void* window, uint32_t flags, int32_t value);
  void Unregister(const void* window);
  // 0 when the window is not registered.
  uint32_t Flags(const void* window) const;
  // -1 when the window is not registered.
  int32_t Value(const void* window) const;
  size_t Size() const { return entries_.size(); }

 private:
  void DropDead();
  struct Entry {
    const void* window;
    uint32_t flags;
    int32_t value;
  };
  std::function<bool(const void*)> alive_;
  std::vector<Entry> entries_;
};
EditWindowRegistry& EditWindows();

// The text of an edit window: its selection (start <= end, in bytes) and its single undo
// level, which an undo toggles.
class EditText {
 public:
  explicit EditText(std::string text = {}) : text_(std::move(text)) {}
  const std::string& Text() const { return text_; }
  size_t SelStart() const { return start_; }
  size_t SelEnd() const { return end_; }
  std::string Selected() const { return text_.substr(start_, end_ - start_); }
  void SetSel(size_t start, size_t end);
  // Undoable.
  void ReplaceSel(std::string_view with);
  void Undo();
  bool CanUndo() const { return canUndo_; }

 private:
  std::string text_;
  size_t start_ = 0, end_ = 0;
  bool canUndo_ = false;
  std::string undoText_;
  size_t undoStart_ = 0, undoEnd_ = 0;
};

// Editor command numbers an edit window carries out.
inline constexpr int kEditUndo = 45051, kEditRedo = 45052, kEditCut = 45053, kEditCopy = 45054,
                     kEditPaste = 45055, kEditDelete = 45056, kEditFind = 45057,
                     kEditClose = 45060, kEditFindReplace = 45113;

struct EditCommandContext {
  std::string* clipboard = nullptr;
  // The information box (string 16017 or 16018, already formatted).
  std::function<void(const std::string&)> info;
  const void* window = nullptr;  // removed from the registry on close
};

// 1 when the selection is exactly the find text (with or without case) and, for whole words,
// neither end lies between two letters or digits.
bool SelectionMatches(const EditText& edit, const SearchRequest& request);
// Carries out the command; its result: for a find 1 found, 0 not found, for a replace all
// the number replaced; 1 for every other command.
int EditCommand(EditText& edit, int command, const SearchRequest* request, const EditCommandContext& ctx);

// A run of IEC text in one colour, keywords upper-cased.
struct ColouredRun {
  std::string text;
  Colour colour;
  bool operator==(const ColouredRun&) const = default;
};
inline constexpr Colour kIecMagenta = 0xFF00FF, kIecBlue = 0xFF0000, kIecRed = 0x0000FF;
// The runs of the text: each token with the blanks before it; literals magenta, keywords blue,
// faults and pragmas red, comments green (their closing delimiter plain), the rest plain. In
// prose (a comment of the user's, an operand in the host's notation) what the scanner cannot
// read, an umlaut, an apostrophe or the "@" of a constant, is no fault of code and stays plain.
std::vector<ColouredRun> ColourIecText(std::string_view text, Colour plain = kBlack, bool prose = false);
// The runs cut into lines of their text, as a wrap gives them: in order, with the blanks and line
// ends between lines left out.
std::vector<std::vector<ColouredRun>> RunsOfLines(const std::vector<ColouredRun>& runs,
                                                  const std::vector<std::string>& lines);
// Draws the runs from x in the rectangle's rows; returns x after the text.
int DrawColouredText(Painter& dc, int x, const Rect& clip, const std::vector<ColouredRun>& runs);
int DrawColouredText(Painter& dc, int x, const Rect& clip, std::string_view text);

}  // namespace ladder
