// The channel tables of a module's property sheet: the idle-mode and fail-safe tables of its
// outputs (and, in force_page.h, the force table of all its channels). Each page edits copies of
// the channel records and the terminal-wide mode; apply writes them into the document or, online,
// into the terminal.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "remoteio/cell_edit.h"
#include "remoteio/document.h"
#include "remoteio/page_terminal.h"

namespace rio {

// A channel's format code; 0 means ON/OFF for one bit and unsigned for wider channels.
int ChannelFormat(const QJVChannel& c);

// The value cell of a channel: its text and the cell type of its editor.
struct ChannelCell {
  std::string text;
  int type = kCellNone;
};
ChannelCell ChannelValueCell(const QJVChannel& c, std::uint32_t value);

// What the editor of a channel value starts with; nothing when the cell is not edited.
struct ChannelEdit {
  int type = kCellNone;
  CellLimits limits;
  long long value = 0;               // the number, or the list index of an ON/OFF cell
  std::vector<std::string> entries;  // the ON/OFF cell's list
};
std::optional<ChannelEdit> BeginChannelEdit(const QJVChannel& c, std::uint32_t value);

// The copies of one module's channels and the pair of the table each page edits.
class ChannelPageBase {
 public:
  ChannelPageBase(CQJVKonfDoc& doc, int slot) : doc_(doc), slot_(slot) {}
  virtual ~ChannelPageBase() = default;

  int Slot() const { return slot_; }
  const CQJVModule* Module() const { return doc_.GetModule(slot_); }
  // The copies shown: the inputs (force table only), then the outputs.
  std::vector<QJVChannel>& Inputs() { return inputs_; }
  std::vector<QJVChannel>& Outputs() { return outputs_; }

  virtual bool Flag(const QJVChannel& c) const = 0;
  virtual std::uint32_t Value(const QJVChannel& c) const = 0;
  // The copies of the module's table made; back to the records; read from the terminal.
  virtual void Build() = 0;
  virtual void Reset() = 0;
  virtual bool Refresh(PageTerminal& terminal) = 0;

  static std::string ChannelHeader();            // "Channel"
  std::string Label(const QJVChannel& c) const;  // "O%d" or "I%d"
  ChannelCell Cell(const QJVChannel& c) const { return ChannelValueCell(c, Value(c)); }
  // 4 with the flag set, 5 without (the checked and unchecked boxes).
  int StateImage(const QJVChannel& c) const { return Flag(c) ? 4 : 5; }
  // A click on the channel's box.
  void Toggle(QJVChannel& c);
  std::optional<ChannelEdit> BeginEdit(const QJVChannel& c) const { return BeginChannelEdit(c, Value(c)); }
  // The editor's checked value (the list index of an ON/OFF cell); false for a cell not edited.
  bool EndEdit(QJVChannel& c, long long value);

  bool Changed() const { return changed_; }

 protected:
  virtual void SetFlag(QJVChannel& c, bool on) = 0;
  virtual void SetValue(QJVChannel& c, std::uint32_t v) = 0;
  // Copies of the module's records (inputs too when withInputs).
  void CopyChannels(bool withInputs);
  // The copies' pairs back from (or into) the module's records.
  void ReloadPairs();
  void StorePairs();
  // The upload's record of the slot when it is the nominal module; else the message (4017 or
  // 4019) and nothing.
  CQJVModule* SameUploaded(UploadResult& r, bool download) const;

  CQJVKonfDoc& doc_;
  int slot_;
  std::vector<QJVChannel> inputs_, outputs_;
  bool changed_ = false;
};

enum class OutputTable { Idle, Fail };

// The Idle Mode and Fail Safe pages.
class IdleFailPage : public ChannelPageBase {
 public:
  IdleFailPage(CQJVKonfDoc& doc, int slot, OutputTable table, bool online);

  OutputTable Table() const { return table_; }
  bool Online() const { return online_; }
  std::string ValueHeader() const;  // "Failsafe" / "Idlemode"
  static std::string FolderText();  // "Outputs"
  static std::string EmptyText();   // "The module does not have any outputs."

  bool Flag(const QJVChannel& c) const override;
  std::uint32_t Value(const QJVChannel& c) const override;

  // Rows and mode from the document; the changed mark goes.
  void Build() override;
  // The copies' pairs and the mode again from the document (the rows stay).
  void Reset() override;
  // The mode list's entry: 0 reset, 1 hold, 2 use the table; -1 none (a stored 3).
  int Mode() const { return mode_; }
  void SelectMode(int mode);
  bool CanClear() const { return mode_ == 2; }

  // The page's values into the document, online first into the terminal (terminal may be null
  // offline). False leaves the document as it was.
  bool Apply(PageTerminal* terminal);
  bool Clear(PageTerminal* terminal);
  bool Refresh(PageTerminal& terminal) override;

 protected:
  void SetFlag(QJVChannel& c, bool on) override;
  void SetValue(QJVChannel& c, std::uint32_t v) override;

 private:
  int StoredMode() const;
  int ModeBit() const { return table_ == OutputTable::Fail ? 19 : 16; }

  OutputTable table_;
  bool online_;
  int mode_ = -1;
};

}  // namespace rio
