// The Parameters page (of a module, or of the system for slot -1) without windows: the parameter
// descriptions, a working copy of the parameter bytes, each parameter's label, value text, cell
// type and edit, the defaults, and the bit-code list of a bit-set parameter.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "remoteio/catalog.h"
#include "remoteio/document.h"
#include "remoteio/edit_list.h"

namespace rio {

// A value stored into a byte image of size bytes at a parameter's place: whole bytes, words and
// double words little-endian, any other width a field of the 32-bit word at the byte offset.
// False (nothing written) when the place lies outside.
bool SetParamValue(std::uint8_t* bytes, int size, const ParamLine& line, std::uint32_t value);

// Where a parameter's row goes: under "Outputs" (channel below 64), under "Inputs" (128 and up),
// or directly after the row inserted before it (the module as a whole).
enum class ParamPlace { Outputs, Inputs, AfterPrevious };
ParamPlace PlaceOf(const ParamLine& line);

class ParamPageModel {
 public:
  // slot -1: the system parameters; masterIndex: the catalogue entry whose system lines are used
  // offline (-1: the System section).
  ParamPageModel(CQJVKonfDoc& doc, int slot, bool online, int masterIndex = -1)
      : doc_(doc), slot_(slot), online_(online), masterIndex_(masterIndex) {}

  bool IsSystem() const { return slot_ < 0; }
  bool Online() const { return online_; }
  int Slot() const { return slot_; }
  int Size() const { return IsSystem() ? 8 : 64; }
  ParamKind Kind() const { return IsSystem() ? ParamKind::System : ParamKind::Module; }
  const CQJVModule* Module() const { return IsSystem() ? nullptr : doc_.GetModule(slot_); }

  // The working bytes from the document; false for a module page without a module.
  bool Load();
  // The descriptions: online the terminal's lines of the module or of the system, offline the
  // catalogue's "Param(k)" or "SysParam(k)" lines that read whole. Online, the default bytes are
  // computed from them too.
  std::vector<ParamLine> Lines();

  // The label: the catalogue's name (online a missing module parameter name is asked once through
  // askName), else "P-%d"/"S-%d"; channel parameters are prefixed with "O%d: " or "I%d: ".
  std::string Label(const ParamLine& line, const std::function<std::string(int param)>& askName = {});
  // The value text and the cell type its format edits with (kCellNone: not editable).
  std::string ValueText(const ParamLine& line, int& cellType) const;
  // Fills an editor's values; false refuses the edit. A "..." cell is handled by the view with
  // the bit-code dialog and WriteValue.
  bool BeginEdit(const ParamLine& line, int cellType, CellValues& values) const;
  // Takes a finished edit into the working bytes; false refuses.
  bool EndEdit(const ParamLine& line, int cellType, const CellValues& values);
  // The field's value as the editors read it (format 32 masked by its range minimum).
  std::optional<std::uint32_t> EditValue(const ParamLine& line) const;
  bool WriteValue(const ParamLine& line, std::uint32_t value);

  // "Defaults": online the computed default bytes, offline the catalogue's.
  void Defaults();
  // Offline: the document (or the module) takes the working bytes; marked modified.
  void ApplyOffline();
  const std::uint8_t* Working() const { return work_; }
  std::uint8_t* Working() { return work_; }
  const std::uint8_t* DefaultBytesForTesting() const { return defaults_; }

  // The page's texts: its title, the folders, the columns, the empty list, and the refusal of an
  // upload or download to a different module.
  std::string Title() const;
  static std::string FolderText(bool inputs);
  static std::string ColumnText(int column);
  std::string EmptyText() const;
  std::string DiffersText(bool upload) const;
  // The terminal's module fits the nominal one: the same code, counts and widths.
  bool Matches(const CQJVModule* actual) const;

  bool changed = false;

 private:
  int Format(const ParamLine& line) const;
  void ComputeDefaults(const std::vector<ParamLine>& lines);

  CQJVKonfDoc& doc_;
  int slot_;
  bool online_;
  int masterIndex_;
  std::uint8_t work_[64] = {};
  std::uint8_t defaults_[64] = {};
  std::vector<int> asked_;  // parameters whose name the terminal was asked for
};

// The bit-code dialog's rows: one per bit of the field that has a text (not empty, not "#").
struct BitRow {
  std::string text;
  int bit = 0;
  bool checked = false;
};
std::vector<BitRow> BitcodeRows(const ParamLine& line, std::uint32_t value, int slot);
// "O%d: name", "I%d: name" or the name of the parameter (the "Param%d" name for both kinds).
std::string BitcodeCaption(const ParamLine& line);
// The value with each listed bit set or cleared as its row says; unlisted bits keep theirs.
std::uint32_t ApplyBitRows(std::uint32_t value, const std::vector<BitRow>& rows);

}  // namespace rio
