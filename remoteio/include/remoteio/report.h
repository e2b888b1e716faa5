// The comparison window's texts: the cells of a difference row and the nominal/actual report of
// one row, as lines with their emphasis.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "remoteio/compare.h"

namespace rio {

// Cell texts of a row: column 0 the slot ("System" or "#%d:"), 1 nominal, 2 actual, 3 the note.
std::string CompareCellText(const CQJVKonfDoc& doc, const ActualConfiguration& actual, const CompareRow& row,
                            int column);
// The type text of a record as the comparison shows it; actual records without a catalogue name
// are named by what the terminal reported.
std::string CompareTypeText(const CQJVModule& m, bool actual);

struct ReportLine {
  std::string text;
  bool bold = false;
  bool operator==(const ReportLine&) const = default;
};
struct CompareReport {
  std::string caption;
  std::vector<ReportLine> lines;
};

// Asks the terminal for the name of a module parameter the catalogue does not name; empty when
// none came.
using ParamTextQuery = std::function<std::string(int param)>;

// The report of a row; nullopt for a module row that lacks either record.
std::optional<CompareReport> BuildCompareReport(const CQJVKonfDoc& doc, const ActualConfiguration& actual, int slot,
                                                const ParamTextQuery& ask = {});

}  // namespace rio
