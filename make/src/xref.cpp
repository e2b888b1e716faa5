// The project cross reference and its printout.
#include "make/xref.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>

#include <plat/files.h>
#include <plat/ini.h>
#include <plat/text.h>

#include "core/print.h"
#include "core/project.h"
#include "core/projects.h"
#include "core/services.h"
#include "core/util.h"
#include "editors/stl_notation.h"
#include "make/make.h"
#include "make/output.h"
#include "make/runfile.h"

namespace make {
namespace {

// Two tables of 100 words, two bytes each: the compare calls and then the cfm calls that
// ParseObjectUseMap reads behind the use map.
constexpr std::size_t kCallFlagsSize = 400;
// A cross-reference file larger than this is not a compiler's.
constexpr std::size_t kMaxXrefFile = 64u * 1024 * 1024;

// The result stays 0 when no time is delivered, which then compares as older than any real file
// time.
std::time_t MTime(const std::string& path) {
  std::time_t t = 0;
  core::GetFileTimes(path, nullptr, &t);
  return t;
}

// Only ever widens: text already past the column is left whole and shifts what follows it.
void Pad(std::string& line, std::size_t column) {
  if (line.size() < column) line.append(column - line.size(), ' ');
}

// " 12" and a keyword code become " 12" and the keyword in the notation; anything else stays.
std::string Reference(const std::string& ref, int notation) {
  std::size_t digits = 0;
  while (digits < ref.size() && ref[digits] >= '0' && ref[digits] <= '9') ++digits;
  const std::string rest = ref.substr(digits);
  if (!rest.empty())
    for (int i = 0; i < editors::kStlKeywordCount; ++i)
      if (editors::EqualsNoCase(rest, editors::StlKeywordText(0, i)))
        return " " + ref.substr(0, digits) + std::string(editors::StlKeywordDisplay(notation, i, false));
  return " " + ref;
}

editors::ParsedOperand Parsed(const editors::AllocEntry& e) {
  editors::ParsedOperand p;
  p.kind = e.kind;
  p.n1 = e.n1;
  p.n2 = e.n2;
  p.n3 = e.n3;
  return p;
}

int CompareNoCase(const std::string& a, const std::string& b) {
  return editors::ToUpperAnsi(a).compare(editors::ToUpperAnsi(b));
}

}  // namespace

// Created on first use and never deleted, so the reference stays valid until the process ends. The
// build fills this object and the printout reads it.
CrossReference& GetCrossReference() {
  static CrossReference* x = new CrossReference;
  return *x;
}

// Creates the operand and label entries when they are new. References keep their order of arrival,
// and duplicates stay.
void AddXrefUse(XrefUseMap& map, const std::string& operand, const std::string& label, const std::string& reference) {
  map[operand][label].push_back(reference);
}

// The use map lies directly behind the module, so the size from the header is its offset. out is
// written only after the header, language and length checks have passed.
int ParseObjectUseMap(std::string_view object, ObjectUse& out) {
  if (object.size() < kModuleHeaderSize) return kLinkBadHeader;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(object.data());
  unsigned language = 0;
  long moduleSize = 0;
  if (int e = CheckObjectHeader(bytes, language, moduleSize)) return e;
  if (language == 2) return kXrefNoUseMap;
  const std::size_t at = static_cast<std::size_t>(moduleSize);
  // The first test keeps the subtraction from wrapping. It also catches a negative module size,
  // which the cast has turned into a huge offset.
  if (object.size() < at || object.size() - at < kUseMapSize + kCallFlagsSize) return kLinkShortObject;
  out.map.assign(bytes + at, bytes + at + kUseMapSize);
  const std::uint8_t* calls = bytes + at + kUseMapSize;
  for (int i = 0; i < 100; ++i) {
    out.cmpCalls[static_cast<std::size_t>(i)] = GetU16(calls + 2 * i);
    out.cfmCalls[static_cast<std::size_t>(i)] = GetU16(calls + 200 + 2 * i);
  }
  return kLinkOk;
}

// Checks the name and module number before touching the disk, then the size before reading, so an
// oversized file is never loaded. On failure the text in why completes a sentence about the file;
// on success why is left alone.
int ReadObjectUseMap(const std::string& objectPath, ObjectUse& out, std::string* why) {
  auto fail = [&](int e, std::string text) {
    if (why) *why = std::move(text);
    return e;
  };
  const std::optional<core::ModuleFileId> id = core::ParseModuleFileName(plat::BaseName(objectPath), true);
  if (!id) return fail(kLinkUnknownKind, "it is no module object's name");
  if (int e = ModuleNumberError("PBF"[id->kind], id->number)) return fail(e, "its module number is out of range");
  if (auto info = plat::StatFile(objectPath); info && !info->isDir && info->size > kMaxXrefFile)
    return fail(kLinkCannotOpen, "it is larger than a module object can be");
  // file-io: ReadObjectUseMap
  const plat::FileContent c = plat::ReadFileContent(objectPath);
  if (!c.data) return fail(kLinkCannotOpen, plat::SystemErrorText(c.err));
  const int e = ParseObjectUseMap(*c.data, out);
  if (e == kLinkShortObject) return fail(e, "it ends before its operand-use map: it may have been cut short");
  if (e == kXrefNoUseMap) return fail(e, "a ladder module's object holds no operand-use map");
  if (e != kLinkOk) return fail(e, "it is no module object (its header is not one)");
  return e;
}

// Each line gives an operand, blanks and a reference; the rest is ignored. "MW5  12 x" adds
// reference "12" to operand "MW5". Lines without a blank, starting with one, or with nothing after
// it are skipped.
void AddXrefFileUses(XrefUseMap& map, std::string_view text, const std::string& label) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 0) continue;
    const std::size_t refStart = line.find_first_not_of(' ', blank);
    if (refStart == std::string_view::npos) continue;
    // When no blank or tab follows, the count is still larger than what remains, and substr cuts
    // it to the end of the line.
    const std::string_view ref = line.substr(refStart, line.find_first_of(" \t", refStart) - refStart);
    AddXrefUse(map, std::string(line.substr(0, blank)), label, std::string(ref));
  }
}

// Turns the nonzero words of the map into operand names. Offsets are in bytes and each range
// starts where the one before it ends: MW starts at 1024 and has 10000 words, so R starts at
// 21024.
std::vector<std::string> ObjectUseOperands(const ObjectUse& use) {
  std::vector<std::string> ops;
  // The bounds test makes a short or empty map read as unused operands instead of running past its
  // end.
  auto flag = [&](std::size_t offset) { return offset + 2 <= use.map.size() && GetU16(use.map.data() + offset) != 0; };
  auto words = [&](std::size_t offset, int count, const char* prefix) {
    for (int i = 0; i < count; ++i)
      if (flag(offset + 2 * static_cast<std::size_t>(i))) ops.push_back(prefix + std::to_string(i));
  };
  // Counters and timers keep several words each; the words past the third name no operand.
  auto groups = [&](std::size_t offset, int count, int stride, std::initializer_list<const char*> prefixes) {
    for (int i = 0; i < count; ++i) {
      int w = 0;
      for (const char* p : prefixes) {
        // For timer 4 the second word is at 23200 + 2 * (4 * 5 + 1) = 23242, and a nonzero value
        // there yields "TV4".
        if (flag(offset + 2 * static_cast<std::size_t>(i * stride + w))) ops.push_back(p + std::to_string(i));
        ++w;
      }
    }
  };
  words(0, 256, "EW");
  words(512, 256, "AW");
  words(1024, 10000, "MW");
  words(21024, 256, "R");
  groups(21536, 256, 3, {"Z", "ZV", "ZW"});
  words(23072, 64, "P");
  groups(23200, 256, 5, {"T", "TV", "TW"});
  if (flag(25760)) ops.push_back("F");
  words(25762, 256, "O");
  for (int i = 0; i < 100; ++i)
    if (use.cmpCalls[static_cast<std::size_t>(i)]) ops.push_back("c" + std::to_string(i));
  for (int i = 0; i < 100; ++i)
    if (use.cfmCalls[static_cast<std::size_t>(i)]) ops.push_back("g" + std::to_string(i));
  return ops;
}

// Key 1 orders by symbol and key 2 by comment, both without regard to case; any other key orders
// by operand.
int CompareXrefOperands(const editors::AllocEntry& a, const editors::AllocEntry& b, int key) {
  switch (key) {
    case 1:
      return CompareNoCase(a.symbol, b.symbol);
    case 2:
      return CompareNoCase(a.comment, b.comment);
    default:
      return editors::CompareOperands(Parsed(a), Parsed(b));
  }
}

// Rebuilds the shared cross reference from the module list and returns 1, or 0 when it had to
// stop. A module whose uses cannot be read is reported and left out, and the result is marked as
// not recent instead of failing.
int BuildCrossReference() {
  CrossReference& x = GetCrossReference();
  // Set before the first early return, so whatever lists remain after a failed build are printed
  // with the warning.
  x.notRecent = true;
  Print("\r\nZVK Project Cross Reference\r\n\r\n");
  core::CProject& project = core::GetProject();
  if (!project.IsOpen()) {
    Print("Cross Reference: No project open\r\n");
    return 0;
  }
  const std::string programDir = core::App().programDir ? core::App().programDir() : std::string();
  const std::string file = project.GetFileName();
  // A module list that cannot be read would give a cross reference of no modules.
  if (const std::string why = file.empty() ? std::string() : core::ProjectFileFault(file); !why.empty()) {
    PrintF(false, "Cross Reference: The module list of %s cannot be read: %s\r\n", plat::PathText(file).c_str(),
           why.c_str());
    return 0;
  }
  const std::string folder = project.GetFolder(), target = project.GetTarget();
  if (programDir.empty() || folder.empty() || file.empty() || target.empty() || project.GetName().empty()) {
    Print("Cross Reference: Cannot initialise Cross Reference\r\n");
    return 0;
  }
  // The old lists survive the returns above; from here on, a return leaves them empty.
  x.operands.clear();
  x.uses.clear();
  // A make that ended in errors left objects and cross-reference files of another state.
  x.notRecent = GetMakeErrorCount() != 0;
  const int notation = editors::DisplayNotation();
  const std::string belPath = plat::InDir(folder, "C.BEL");
  const std::time_t belTime = MTime(belPath);
  editors::CAllocList alloc(notation);
  // A list not read whole leaves symbols out: said, and the cross reference goes on without them.
  // file-io: BuildCrossReference
  alloc.Load(belPath);
  if (!alloc.ReadWhole()) {
    PrintF(false, "Cross Reference: The allocation list %s was not read: %s\r\n", plat::PathText(belPath).c_str(),
           alloc.LastError().c_str());
    x.notRecent = true;
  }

  XrefUseMap uses;
  // Entries are read from SRC_0 upwards, and the first empty one ends the list, so modules behind
  // a gap in the numbering are not seen.
  for (int i = 0;; ++i) {
    // file-io: BuildCrossReference
    const std::string value = plat::GetProfileString(file, "MODULES", core::Format("SRC_%d", i), "");
    if (value.empty()) break;
    std::unique_ptr<core::ModuleEntry> m = core::ParseModuleEntry(value);
    // An entry that cannot be parsed has no selection to go by; it falls through to the error
    // below, which ends the build.
    if (m && !m->selected) continue;
    // Without a parsed entry the name is the text up to the first comma, or the whole value if
    // there is none.
    const std::string name = m ? m->fileName : value.substr(0, value.find(','));
    PrintF(false, "analysing %s\r\n", name.c_str());
    if (!m || m->language == core::kLangUnknown) {
      PrintF(false, "Cross Reference: %s is not a known module type\r\n", name.c_str());
      x.notRecent = true;
      return 0;
    }
    const std::string stem = name.substr(0, name.rfind('.'));
    if (m->language == core::kLangImported) {
      ObjectUse use;
      const std::string object = plat::InDir(folder, stem + "." + target + ".OBJ");
      std::string why;
      if (const int e = ReadObjectUseMap(object, use, &why); e != kLinkOk) {
        // Its uses are not in the cross reference: said, not passed over.
        PrintF(false, "Cross Reference: The uses of %s are not in it: %s: %s\r\n", name.c_str(),
               plat::PathText(object).c_str(), why.c_str());
        x.notRecent = true;
        continue;
      }
      // The object tells only that an operand is used, not where. The empty reference still
      // creates the entry, so the printout lists the module without a line number.
      for (const std::string& op : ObjectUseOperands(use)) AddXrefUse(uses, op, name, "");
      continue;
    }
    const std::string xrefPath = plat::InDir(folder, stem + ".XREF");
    const std::time_t xrefTime = MTime(xrefPath);
    // A cross-reference file may be up to 2 seconds older than the allocation list or the source.
    // For one stamped 100, a source stamped 102 passes and 103 marks the result as not recent; its
    // uses are still taken in.
    if (belTime >= xrefTime + 3 || MTime(plat::InDir(folder, name)) >= xrefTime + 3) x.notRecent = true;
    std::uint64_t size = 0;
    core::GetFileTimes(xrefPath, &size, nullptr);
    plat::FileContent c;
    // file-io: BuildCrossReference
    if (size <= kMaxXrefFile) c = plat::ReadFileContent(xrefPath);
    else c.err = EFBIG;
    auto& text = c.data;
    if (!text) {
      // A file that is there but cannot be read: the system's reason too.
      const std::string why = c.Missing() ? std::string() : ": " + plat::SystemErrorText(c.err);
      PrintF(false, "Cross Reference: Cannot access %s%s\r\n", xrefPath.c_str(), why.c_str());
      x.notRecent = true;
      continue;
    }
    // The label drops the first three characters of the name: CZ0P00V1.awl is listed as P00V1.awl.
    AddXrefFileUses(uses, *text, name.substr(3));
  }

  for (auto& [op, modules] : uses) {
    // An operand missing from the allocation list still gets a row, with an empty symbol and
    // comment.
    const editors::AllocEntry* known = alloc.FindOperand(op);
    x.operands.push_back(known ? *known : editors::MakeAllocEntry(op, "", "", notation));
    // operands and uses are parallel: the same index in both must mean the same operand, so the
    // two grow together.
    x.uses.push_back(std::move(modules));
  }
  // Sorting indexes instead of the entries allows one order to be applied to both lists, which
  // keeps each operand with its uses.
  std::vector<std::size_t> order(x.operands.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return CompareXrefOperands(x.operands[a], x.operands[b], 0) < 0;
  });
  CrossReference sorted;
  for (std::size_t i : order) {
    sorted.operands.push_back(std::move(x.operands[i]));
    sorted.uses.push_back(std::move(x.uses[i]));
  }
  x.operands = std::move(sorted.operands);
  x.uses = std::move(sorted.uses);
  return 1;
}

// Lays out operand, symbol, label and references at columns 0, 9, 20 and 30. Each label starts a
// new line, while operand and symbol appear only on an operand's first one.
std::vector<std::string> CrossReferenceLines(const CrossReference& xref, int charsPerLine, int notation) {
  // Five columns are reckoned per reference: 80 characters give (80 - 30) / 5 = 10 of them. Widths
  // too small for one still give 1, which also keeps the modulo below from dividing by zero.
  const std::size_t perLine = static_cast<std::size_t>(std::max(1, (charsPerLine - 30) / 5));
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < xref.operands.size() && i < xref.uses.size(); ++i) {
    const editors::AllocEntry& op = xref.operands[i];
    bool first = true;
    for (const auto& [label, refs] : xref.uses[i]) {
      std::string line;
      if (first) {
        // The stored operand text serves when the conversion to the wanted notation yields
        // nothing.
        std::string shown = editors::ParseOperandToString(op.operand, notation);
        line = shown.empty() ? op.operand : shown;
        Pad(line, 9);
        line += op.symbol;
        first = false;
      }
      Pad(line, 20);
      line += label;
      Pad(line, 30);
      for (std::size_t r = 0; r < refs.size(); ++r) {
        // With 10 per line, 23 references take three lines of 10, 10 and 3, the later ones
        // indented to column 30.
        if (r > 0 && r % perLine == 0) {
          lines.push_back(line);
          line.assign(30, ' ');
        }
        line += Reference(refs[r], notation);
      }
      lines.push_back(line);
    }
  }
  if (xref.notRecent) {
    lines.emplace_back();
    lines.emplace_back("WARNING: This Cross Reference is not recent.");
  }
  return lines;
}

// Prints what the last BuildCrossReference left and builds nothing itself, so the build has to run
// first.
int PrintCrossReference() {
  core::PrintSetTitle("Cross Reference for Project " + core::GetProject().GetName());
  core::PrintSetHeader1("Operand  Symbol     Program     Used in line/rung");
  core::PrintSetHeader2("-");
  for (const std::string& l :
       CrossReferenceLines(GetCrossReference(), core::PrintGetCharsPerLine(), editors::DisplayNotation()))
    core::PrintLine(l);
  return 1;
}

}  // namespace make
