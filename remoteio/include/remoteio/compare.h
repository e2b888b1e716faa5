// The nominal/actual comparison: the rows of differences between the configuration and what
// the terminal holds, and taking the marked rows over into the configuration.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "remoteio/catalog.h"
#include "remoteio/document.h"

namespace rio {

// What the upload read of the terminal.
struct ActualConfiguration {
  std::array<ModulePtr, kSlots> modules;
  std::uint8_t sysParams[8] = {};
  std::uint8_t traceParams[8] = {};
  std::vector<ParamLine> sysParamLines;  // at most 31 used
  bool idleOffered = false, failOffered = false;
};

struct CompareRow {
  int slot = -1;  // -1: the system row
  std::string note;
  bool marked = true;
  bool hasReport = false;  // the "..." cell: not for a missing or surplus module
};

std::vector<CompareRow> BuildCompareRows(const CQJVKonfDoc& doc, const ActualConfiguration& actual);

// Whether one parameter line shows the same value in two byte images of size bytes; kind names
// the catalogue section of its format.
bool SameParamValue(ParamKind kind, const ParamLine& line, const std::uint8_t* a, const std::uint8_t* b, int size);

struct UseActual {
  bool parameters = true, mapping = true, idleFail = true;
};
// Takes the marked rows over; the document owns the records it took (their entries in actual
// are left empty). Returns whether the document changed.
bool ApplyCompareRows(CQJVKonfDoc& doc, ActualConfiguration& actual, const std::vector<CompareRow>& rows,
                      const UseActual& use);

}  // namespace rio
