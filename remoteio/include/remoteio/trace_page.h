// The Trace Parameters page: the document's 8 trace parameter bytes edited through the
// catalogue's "Trace(n)" lines, and online written into the terminal.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "remoteio/catalog.h"
#include "remoteio/cell_edit.h"
#include "remoteio/document.h"
#include "remoteio/page_terminal.h"

namespace rio {

struct TraceEdit {
  int type = kCellNone;
  CellLimits limits;
  long long value = 0;
  // Drop-down lists: the texts and their values; the current value's entry (-1 none).
  std::vector<std::string> entries;
  std::vector<std::uint32_t> values;
  int index = -1;
  std::uint32_t address = 0;  // IP cells: first field in the top byte
};

class TracePage {
 public:
  TracePage(CQJVKonfDoc& doc, bool online);

  static std::string ParameterHeader();
  static std::string ValueHeader();
  static std::string EmptyText();

  bool Online() const { return online_; }
  const std::vector<ParamLine>& Lines() const { return lines_; }
  const std::uint8_t* Bytes() const { return bytes_; }

  std::string Name(const ParamLine& l) const;
  std::string ValueText(const ParamLine& l) const;
  // The editor of the line's value by its format; nothing for a line that is not edited.
  std::optional<TraceEdit> BeginEdit(const ParamLine& l) const;
  // The checked value: the number, the list index of a drop-down, or the address of an IP cell.
  bool EndEdit(const ParamLine& l, long long value);

  // Defaults: the catalogue's "TraceDefaults".
  void Defaults();
  // Upload bit 13: the terminal's trace settings into the document and the page.
  bool Read(PageTerminal& terminal);
  // Online the bytes go to the terminal first (download bit 13); then into the document.
  bool Apply(PageTerminal* terminal);
  void Cancel();

  bool Changed() const { return changed_; }

 private:
  int Format(const ParamLine& l) const;

  CQJVKonfDoc& doc_;
  bool online_;
  std::vector<ParamLine> lines_;
  std::uint8_t bytes_[8] = {};
  bool changed_ = false;
};

}  // namespace rio
