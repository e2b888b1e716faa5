// The pages of the online display without their screen: each page keeps the rows it shows (labels,
// value cells, bit boxes, status boxes), builds the read command of each item, parses the replies
// into the rows and turns the user's changes into modify commands for the view.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "onlinedisplay/modify.h"

namespace onlinedisplay {

// Control ids the pages share (rows r from the top of the screen).
inline constexpr int kLabel = 1500;
inline constexpr int kValue = 1550;   // first value cell
inline constexpr int kValue2 = 1560;  // second (preset, CMP)
inline constexpr int kValue3 = 1570;  // third (mode, CMP step)
inline constexpr int kBitBox = 1300;  // 1300 + 16 r + c, c = 0 for bit 15; or 1300 + r status box/list
inline constexpr int kBitBoxLast = 1459;

enum DisplayMode { kSigned = 0, kUnsigned = 1, kHexadecimal = 2 };

// Texts of the poll cycle and the pages.
inline constexpr const char* kCorrupted = "<corrupted>";
inline constexpr const char* kAccessError = "<access error>";
inline constexpr const char* kTimeoutText = "<timeout>";
inline constexpr const char* kBusy = "<busy>";
inline constexpr const char* kOn = "ON";
inline constexpr const char* kOff = "OFF";
inline constexpr const char* kFieldbusInputs = "Sorry, Tarvo Fieldbus inputs cannot be modified.";
inline constexpr const char* kFieldbusReset = "This will reset all output values on the bus.";

struct Cell {
  std::string text;
  bool enabled = true;
};

struct Box {
  bool checked = false;
  bool enabled = true;
};

struct Row {
  std::string label;
  std::array<Cell, 3> cells;  // 1550, 1560, 1570 + r
  std::array<Box, 16> bits;   // c = 0 is bit 15
  Box status;                 // counters and timers: the status box 1300 + r
  int list = -1;              // programs: the status list's selection, -1 none
  bool listEnabled = true;
  bool listDropped = false;   // the user has the list open: replies leave its selection
};

class Page;

// What a page needs of the view that owns it and of the window it sits in.
class PageOwner {
 public:
  virtual ~PageOwner() = default;
  virtual int DisplayMode() const = 0;
  // 1 when queued; 0 when a modify command waits already (the view said so).
  virtual int QueueModify(const std::string& command) = 0;
  virtual bool CanForceOperands() = 0;
  virtual ModifyDialogs& Dialogs() = 0;
  virtual int Message(const std::string& text, unsigned flags) = 0;
  // The display notation of operand prefixes (1 English, 2 German).
  virtual int Notation() const = 0;
  // A command of the page's own (the strings page's count): the reply comes to Page::OnOwnReply.
  virtual bool SendForPage(Page& page, const std::string& command) = 0;
  virtual void Login() = 0;
  // The link is a serial line, where CR ends a command.
  virtual bool SerialLink() = 0;
};

// The part of the scroll bar the page keeps: position and limits.
struct Scroll {
  int min = 0, max = 0, page = 10, pos = 0;
  // The highest first row the range allows.
  int Limit() const;
};

enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Thumb, EndScroll };
// The rows to move for a scroll code; thumb is the given position for Thumb.
int ScrollDelta(const Scroll& s, ScrollCode code, int thumb = 0);

// "%hd", "%hu" or "$%04hX" (dollar false: "%04hX").
std::string FormatWord(std::int32_t value, int mode, bool dollar = true);
// The number ParseNumber reads at pos; nullopt when no digit is there.
std::optional<std::int32_t> NumberAt(std::string_view text, std::size_t& pos);

class Page {
 public:
  Page(PageOwner& owner, std::string caption, std::string key, int rows, Scroll scroll);
  virtual ~Page() = default;
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  const std::string& Caption() const { return caption_; }
  // The key of the stored first row in the program settings' section "OnlineDisplay".
  const std::string& Key() const { return key_; }

  virtual std::string GetQuery(int item) = 0;
  virtual void ShowText(int item, std::string_view text) = 0;
  virtual void OnAnswer(int item, std::string_view reply) = 0;
  // The dialog of the control, then the command to the view.
  virtual void OnModify(int control) = 0;
  // Takes the clamped position as the first row, sets the items, labels and clears the rows.
  virtual void SetFirst(int first);
  // A click that toggled a bit or status box (the box shows the new state already).
  virtual void OnClick(int control);
  // The user chose entry index of the list control (programs page).
  virtual void OnListSelect(int control, int index);
  // The control the context menu may modify, -1 when none.
  virtual int SelectableControl(int control) const;
  // The operand name of a control in internal notation for the tooltip's symbol; empty: none.
  virtual std::string TooltipOperand(int control) const;
  // Refresh, Scan, Assign for the pages that have them; the strings and fieldbus pages.
  virtual bool HasRefresh() const { return false; }
  virtual void OnRefresh() {}
  // Scan for the actual configuration, or take the nominal one (assign): the fieldbus page.
  virtual bool HasScan() const { return false; }
  virtual void OnScan(bool assign) {}
  // The page is shown (the first time, its dialog is made).
  virtual void OnActivate() {}
  // The reply to SendForPage: event as the view's (0 reply, 1 error, 2 time-out, 4 dead link).
  virtual void OnOwnReply(int event, std::string_view reply) {}

  int FirstItem() const { return first_; }
  int LastItem() const { return last_; }
  const Scroll& ScrollBar() const { return scroll_; }
  void Scrolled(ScrollCode code, int thumb = 0);
  // A wheel notch: +1 one row down, -1 one row up.
  void Wheel(int rows);
  std::vector<Row>& Rows() { return rows_; }
  const std::vector<Row>& Rows() const { return rows_; }
  // The document title: caption and first label.
  std::string Title() const;
  // Row and column of a bit box id; nullopt when it is none of this screen.
  std::optional<std::pair<int, int>> BitOf(int control) const;

 protected:
  PageOwner& owner_;
  virtual std::string LabelOf(int row) const = 0;
  // What SetFirst does to each row: texts emptied, boxes cleared.
  virtual void ClearRow(int row);
  // Writes a cell when its text differs and enables it.
  static void SetCell(Cell& c, const std::string& text);
  static void SetBits(Row& r, std::uint16_t value, int from = 0);
  static void ClearBits(Row& r, bool enabled);
  // A row of one value and its bits that cannot be read: the text in the value cell, greyed,
  // with its bits.
  void ShowTextOverBits(int item, std::string_view text);
  std::string Prefix(int kind) const;

  std::string caption_, key_;
  Scroll scroll_;
  std::vector<Row> rows_;
  int first_ = 0, last_ = 0;
};

}  // namespace onlinedisplay
