// The page classes behind MakePages.
#pragma once
#include "onlinedisplay/page.h"

namespace onlinedisplay {

// A command or operand text by a printf format (at most 319 characters).
std::string Printf(const char* f, ...) __attribute__((format(printf, 1, 2)));

// What tells the four word pages apart; formats as the commands are written.
struct WordPageKind {
  const char* caption;
  const char* key;
  int labelKind, bitKind;
  int rangeMax;
  bool registers;
  const char* read;  // %d first row
  const char* word;  // %d number, %s value
  const char* forceWord;
  const char* bit;   // %d number, %d bit, %d state
  const char* forceBit;
  const char* release;  // %d number, %d bit
  const char* tipWord;
  const char* tipBit;
};
extern const WordPageKind kInputs, kOutputs, kFlagWords, kRegisters;

class WordPage : public Page {
 public:
  WordPage(PageOwner& owner, const WordPageKind& k);
  std::string GetQuery(int item) override;
  void ShowText(int item, std::string_view text) override;
  void OnAnswer(int item, std::string_view reply) override;
  void OnModify(int control) override;
  void SetFirst(int first) override;
  void OnClick(int control) override;
  int SelectableControl(int control) const override;
  std::string TooltipOperand(int control) const override;

 private:
  std::string LabelOf(int row) const override;
  int FieldsPerItem() const;
  void Queue(const std::string& command);
  const WordPageKind& k_;
};

// Counters and timers: per row a status box, the value and the preset (timers: and the mode),
// one read per row.
class StatusPage : public Page {
 public:
  StatusPage(PageOwner& owner, bool timers);
  std::string GetQuery(int item) override;
  void ShowText(int item, std::string_view text) override;
  void OnAnswer(int item, std::string_view reply) override;
  void OnModify(int control) override;
  int SelectableControl(int control) const override;
  std::string TooltipOperand(int control) const override;
  void OnClick(int control) override;

 private:
  std::string LabelOf(int row) const override;
  // The dialogs and commands are the two pages' own.
  void ModifyCounter(int row, bool preset, bool statusBox);
  void ModifyTimer(int row, bool preset, bool statusBox);
  std::string Letter() const { return timers_ ? "T" : "Z"; }
  bool timers_;
};

class ProgramsPage : public Page {
 public:
  explicit ProgramsPage(PageOwner& owner);
  std::string GetQuery(int item) override;
  void ShowText(int item, std::string_view text) override;
  void OnAnswer(int item, std::string_view reply) override;
  void OnModify(int control) override;
  void OnListSelect(int control, int index) override;
  int SelectableControl(int control) const override;
  std::string TooltipOperand(int control) const override;

 private:
  std::string LabelOf(int row) const override;
};

// The status list's entries.
inline constexpr const char* kProgramStates[3] = {"inactive", "stopped", "active"};

}  // namespace onlinedisplay

namespace onlinedisplay {

// A page whose rows are a list the page reads first through commands of its own (the strings,
// the fieldbus slaves), at its first showing and on Refresh. States 1 to 253 are the page's;
// 254 reports a failure by its code, 255 takes the list's size as the scroll range, -1 rests.
class ListedPage : public Page {
 public:
  struct Report {
    int code;
    const char* text;
    unsigned icon;
  };
  bool HasRefresh() const override { return true; }
  void OnRefresh() override { Start(0); }
  void OnActivate() override;
  void OnOwnReply(int event, std::string_view reply) override;
  int MachineState() const { return state_; }

 protected:
  ListedPage(PageOwner& owner, std::string caption, std::string key, Scroll scroll, std::vector<Report> reports);
  // Runs the machine from state 0 with arg, unless it runs already.
  void Start(int arg);
  // Event 100 enters a state, 101 sends its command again; 102 with a code reports a failure.
  void Step(int event, int arg = 0);
  // The command of the state, for the page's own reply; refused by the link: code 5.
  void Send(const std::string& command);
  // A failed try: the command again while tries are left, else its code (a dead link logs in).
  void TryUsed(int code, bool deadLink = false);
  int state_ = -1;
  int tries_ = 0;

 private:
  // The page's states 0 to 253, and the replies that come in them.
  virtual void ListStep(int event, int arg) = 0;
  virtual void OnListReply(int event, std::string_view text) = 0;
  virtual int ListSize() const = 0;
  std::vector<Report> reports_;
  bool open_ = false;
  bool made_ = false;
};

// The strings of the controller's string driver; "!3S" asks how many there are.
class StringsPage : public ListedPage {
 public:
  explicit StringsPage(PageOwner& owner);
  std::string GetQuery(int item) override;
  void ShowText(int item, std::string_view text) override;
  void OnAnswer(int item, std::string_view reply) override;
  void OnModify(int control) override;
  int SelectableControl(int control) const override;
  int Count() const { return count_; }

 private:
  std::string LabelOf(int row) const override;
  void ListStep(int event, int arg) override;
  void OnListReply(int event, std::string_view text) override;
  int ListSize() const override { return count_; }
  int count_ = 0;
};

}  // namespace onlinedisplay

namespace onlinedisplay {

// One data word (or byte) of a fieldbus slave.
struct TarvobusEntry {
  int slave = 0, index = 0;
  bool byteWide = false, input = false;
  std::string internal, display;
};
inline constexpr std::size_t kMaxTarvobusEntries = 1024;

// The fieldbus page: the slave list first, then one read per entry on the screen.
class TarvobusPage : public ListedPage {
 public:
  explicit TarvobusPage(PageOwner& owner);
  std::string GetQuery(int item) override;
  void ShowText(int item, std::string_view text) override;
  void OnAnswer(int item, std::string_view reply) override;
  void OnModify(int control) override;
  void OnClick(int control) override;
  int SelectableControl(int control) const override;
  std::string TooltipOperand(int control) const override;
  bool HasScan() const override { return true; }
  void OnScan(bool assign) override;
  const std::vector<TarvobusEntry>& Entries() const { return entries_; }

 private:
  std::string LabelOf(int row) const override;
  const TarvobusEntry* EntryOfRow(int row) const;
  void ListStep(int event, int arg) override;
  void OnListReply(int event, std::string_view text) override;
  int ListSize() const override { return static_cast<int>(entries_.size()); }
  void AddEntries(int slave, int type, int inputs, int outputs);
  std::vector<TarvobusEntry> entries_;
  int slaves_ = 0;
};

}  // namespace onlinedisplay
