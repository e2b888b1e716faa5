// The page classes behind MakePages.
#pragma once
#include "onlinedisplay/page.h"

namespace onlinedisplay {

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

class CountersPage : public Page {
 public:
  explicit CountersPage(PageOwner& owner);
  std::string GetQuery(int item) override;
  void ShowText(int item, std::string_view text) override;
  void OnAnswer(int item, std::string_view reply) override;
  void OnModify(int control) override;
  void OnClick(int control) override;
  int SelectableControl(int control) const override;
  std::string TooltipOperand(int control) const override;

 private:
  std::string LabelOf(int row) const override;
};

class TimersPage : public Page {
 public:
  explicit TimersPage(PageOwner& owner);
  std::string GetQuery(int item) override;
  void ShowText(int item, std::string_view text) override;
  void OnAnswer(int item, std::string_view reply) override;
  void OnModify(int control) override;
  void OnClick(int control) override;
  int SelectableControl(int control) const override;
  std::string TooltipOperand(int control) const override;

 private:
  std::string LabelOf(int row) const override;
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

// The strings of the controller's string driver; a count machine of its own asks how many.
class StringsPage : public Page {
 public:
  explicit StringsPage(PageOwner& owner);
  std::string GetQuery(int item) override;
  void ShowText(int item, std::string_view text) override;
  void OnAnswer(int item, std::string_view reply) override;
  void OnModify(int control) override;
  int SelectableControl(int control) const override;
  bool HasRefresh() const override { return true; }
  void OnRefresh() override;
  void OnActivate() override;
  void OnOwnReply(int event, std::string_view reply) override;
  int Count() const { return count_; }
  int MachineState() const { return state_; }

 private:
  std::string LabelOf(int row) const override;
  void Step(int event, int code = 0);
  void TryUsed(int code);
  int count_ = 0;
  int state_ = -1;
  int tries_ = 0;
  bool open_ = false;
  bool made_ = false;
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

// The fieldbus page: a scan machine lists the slaves, then one read per entry on the screen.
class TarvobusPage : public Page {
 public:
  explicit TarvobusPage(PageOwner& owner);
  std::string GetQuery(int item) override;
  void ShowText(int item, std::string_view text) override;
  void OnAnswer(int item, std::string_view reply) override;
  void OnModify(int control) override;
  void OnClick(int control) override;
  int SelectableControl(int control) const override;
  std::string TooltipOperand(int control) const override;
  bool HasRefresh() const override { return true; }
  void OnRefresh() override;
  bool HasScan() const override { return true; }
  void OnScan(bool assign) override;
  void OnActivate() override;
  void OnOwnReply(int event, std::string_view reply) override;
  const std::vector<TarvobusEntry>& Entries() const { return entries_; }
  int MachineState() const { return state_; }

 private:
  std::string LabelOf(int row) const override;
  const TarvobusEntry* EntryOfRow(int row) const;
  void Step(int event, int arg = 0);
  void TryUsed(int code, bool deadLink = false);
  void AddEntries(int slave, int type, int inputs, int outputs);
  std::vector<TarvobusEntry> entries_;
  int state_ = -1;
  int tries_ = 0;
  int slaves_ = 0;
  bool open_ = false;
  bool made_ = false;
};


}  // namespace onlinedisplay
