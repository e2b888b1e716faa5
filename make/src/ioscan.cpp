// The IO scan tables: the input and output parts of each configured module's .iod script.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <sstream>

#include <plat/files.h>
#include <plat/text.h>

#include "make/iocfg.h"
#include "make/listing.h"
#include "make/make.h"
#include "make/output.h"
#include "core/project.h"
#include "core/runtime.h"

namespace make {
namespace {

// substr shortens the count to what is there, so a line shorter than the marker compares unequal
// and does not throw.
bool StartsWith(std::string_view line, std::string_view marker) { return line.substr(0, marker.size()) == marker; }

void SkipBlanks(std::string_view s, std::size_t& p) {
  while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
}

// "$" and hexadecimal digits, or decimal digits (signed when allowed).
bool ReadNumber(std::string_view s, std::size_t& p, std::int64_t& v, bool allowSign) {
  bool neg = false;
  if (p < s.size() && s[p] == '$') {
    // Marks the first digit after the "$", so a "$" with no hexadecimal digit behind it is refused
    // at the return.
    std::size_t q = ++p;
    v = 0;
    while (p < s.size() && std::isxdigit(static_cast<unsigned char>(s[p]))) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[p])));
      // Only the low 32 bits are kept as digits arrive, so $123456789 reads as $23456789 and the
      // 64-bit value cannot overflow.
      v = (v * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10)) & 0xFFFFFFFF;
      ++p;
    }
    return p > q;
  }
  if (allowSign && p < s.size() && (s[p] == '-' || s[p] == '+')) neg = s[p++] == '-';
  std::size_t q = p;
  v = 0;
  while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) v = (v * 10 + (s[p++] - '0')) & 0xFFFFFFFF;
  // Negated after the masking, so -1 stays -1 here and becomes all one bits only when
  // ParseScanLine narrows it to the operand's width.
  if (neg) v = -v;
  return p > q;
}

// The address text of an address line: from the first "$" at or after the fifth character.
std::string_view AddressText(std::string_view line) {
  while (!line.empty() && static_cast<unsigned char>(line.back()) < 0x20) line.remove_suffix(1);
  // The marker ";$EA" has a "$" of its own at index 1; searching from index 4 steps over it.
  const std::size_t at = line.size() > 4 ? line.find('$', 4) : std::string_view::npos;
  return at == std::string_view::npos ? std::string_view() : line.substr(at);
}

// Up to 16 base addresses separated by blanks or tabs, each "$" and hex digits or decimal digits.
bool ReadAddresses(std::string_view text, std::vector<std::uint32_t>& out) {
  std::size_t p = 0;
  SkipBlanks(text, p);
  while (p < text.size() && out.size() < 16) {
    std::int64_t v;
    // A number must end at a blank, a tab or the end of the text, so "$300,$310" is refused rather
    // than read as one address.
    if (!ReadNumber(text, p, v, false) || (p < text.size() && text[p] != ' ' && text[p] != '\t')) return false;
    out.push_back(static_cast<std::uint32_t>(v));
    SkipBlanks(text, p);
  }
  return true;
}

// The values a script can name in angle brackets: the base address picked by the switch position,
// and the entry's IW and OW as word numbers. They are 64 bits wide so that offsets are added
// before anything is cut to operand size.
struct RefValues {
  std::int64_t addr, ew, aw;
};

// Reads a plain number, or a name in angle brackets with an optional offset. The byte forms double
// the word number: with IW 5, "<eb+1>" gives 11. Names match in either case. Blanks may follow the
// "<", but none may stand before the sign or the ">".
bool ReadOperand(std::string_view s, std::size_t& p, const RefValues& ref, std::int64_t& v) {
  SkipBlanks(s, p);
  if (p < s.size() && s[p] == '<') {
    ++p;
    SkipBlanks(s, p);
    std::size_t q = p;
    while (p < s.size() && std::isalpha(static_cast<unsigned char>(s[p]))) ++p;
    const std::string key(s.substr(q, p - q));
    if (!strcasecmp(key.c_str(), "addr"))
      v = ref.addr;
    else if (!strcasecmp(key.c_str(), "ew"))
      v = ref.ew;
    else if (!strcasecmp(key.c_str(), "aw"))
      v = ref.aw;
    else if (!strcasecmp(key.c_str(), "eb"))
      v = 2 * ref.ew;
    else if (!strcasecmp(key.c_str(), "ab"))
      v = 2 * ref.aw;
    else
      return false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
      const bool neg = s[p++] == '-';
      std::int64_t n;
      // The sign is already consumed, so a second one, as in "<addr+-1>", makes the operand
      // invalid.
      if (!ReadNumber(s, p, n, false)) return false;
      v += neg ? -n : n;
    }
    if (p >= s.size() || s[p] != '>') return false;
    ++p;
    return true;
  }
  return ReadNumber(s, p, v, true);
}

// One command line of a part. 0 comment, 1 command, -1 invalid.
int ParseScanLine(std::string line, const RefValues& ref, ScanCommand& cmd) {
  while (!line.empty() && static_cast<unsigned char>(line.back()) < 0x20) line.pop_back();
  std::string_view s = line;
  std::size_t p = 0;
  SkipBlanks(s, p);
  if (p >= s.size() || s[p] == ';') return 0;
  std::int64_t opcode = -1;
  if (std::isdigit(static_cast<unsigned char>(s[p]))) {
    ReadNumber(s, p, opcode, false);
  } else {
    // The first mnemonic that begins the text wins, so the table order matters: JUMPONZERO has to
    // come before JUMP, or JUMP would match and leave "ONZERO" to be read as an operand.
    for (int i = 0; i < kScanMnemonicCount; ++i) {
      const std::string_view m = ScanMnemonic(i);
      if (s.size() - p >= m.size() && !strncasecmp(s.data() + p, m.data(), m.size())) {
        opcode = i;
        p += m.size();
        break;
      }
    }
    if (opcode < 0) return -1;
  }
  std::int64_t op1, op2;
  // Both operands are required, and the command is filled only when both were read. Text after the
  // second is not looked at, so a remark may follow it.
  if (!ReadOperand(s, p, ref, op1) || !ReadOperand(s, p, ref, op2)) return -1;
  cmd.opcode = static_cast<std::uint16_t>(opcode);
  cmd.op1 = static_cast<std::uint32_t>(op1);
  cmd.op2 = static_cast<std::uint16_t>(op2);
  return 1;
}

}  // namespace

// Adds one module's part for one pass to the shared table: nonzero is input, zero is output.
// Problems go to the make state as errors and the function returns, so the caller carries on with
// the next entry.
void ReadIOScanScript(int pass, std::string_view module, std::string_view rest) {
  MakeState& s = GetMakeState();
  int sw = 0, iw = 0, ow = 0;
  const std::string restText(rest);
  if (module.empty() || std::sscanf(restText.c_str(), "%d,%d,%d", &sw, &iw, &ow) != 3) {
    s.Error("ERROR: Invalid entry in IO scan table of this project\r\n");
    return;
  }
  // The same limit of 16 positions that ReadAddresses keeps for base addresses. It also rules out
  // negative values before the position is cast to an index.
  if (sw < 0 || sw > 15) {
    s.Error("ERROR: Invalid IO module switch position\r\n");
    return;
  }
  std::optional<std::string> text;
  std::string why;
  // The module name comes from the project and becomes a file name, so only a plain name is looked
  // up. Any other leaves the text empty and ends in the error below.
  if (plat::IsPlainName(module))
    if (auto path = plat::ResolveInDir(s.runtimeDir, module)) {
      // file-io: ReadIOScanScript
      plat::FileContent c = plat::ReadFileContent(*path);
      text = std::move(c.data);
      // A script that is there but cannot be read: the file and the system's reason. One not
      // read whole would give a table without its lost lines. Every definition has its address
      // line, whichever parts it has.
      std::string fault = text ? core::IOModuleDefinitionTextFault(*text)
                               : c.Missing() ? std::string() : plat::SystemErrorText(c.err);
      // The marker counts only at the start of a line, which is either the start of the text or
      // just after a newline.
      if (text && fault.empty() && !StartsWith(*text, ";$EA") && text->find("\n;$EA") == std::string::npos)
        fault = "it is no IO module definition (it has no \";$EA\" line)";
      if (!fault.empty()) {
        why = ": " + plat::PathText(*path) + ": " + fault;
        // Dropping the text sends a damaged script down the same error path as a missing one, with
        // the reason added.
        text.reset();
      }
    }
  if (!text) {
    s.Error("ERROR: Cannot read IO scan description (.IOD) for " + std::string(module) + why + "\r\n");
    return;
  }
  PrintF(false, "%s Module:  %s , %d , %d , %d\r\n", pass ? "Input" : "Output", std::string(module).c_str(), sw, iw,
         ow);
  // A part runs from its own marker to the other part's marker or the end of the script, so the
  // two parts may come in either order.
  const std::string_view begin = pass ? ";$CE" : ";$CA";
  const std::string_view other = pass ? ";$CA" : ";$CE";

  std::vector<std::string> lines;
  {
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line.substr(0, 1000));
  }
  // The last address line before the part counts.
  std::size_t i = 0;
  // A view into one of the lines, which holds because the vector no longer grows from here on.
  std::string_view addressText;
  for (; i < lines.size() && !StartsWith(lines[i], begin); ++i)
    if (StartsWith(lines[i], ";$EA")) addressText = AddressText(lines[i]);
  // Not an error: a module may have only one of the parts. Leaving here also means the address
  // line is checked only when the pass needs it.
  if (i == lines.size()) return;  // no part for this pass

  std::vector<std::uint32_t> addresses;
  if (addressText.empty() || !ReadAddresses(addressText, addresses)) {
    s.Error("ERROR: Invalid IO scan script\r\n");
    return;
  }
  // A script with four addresses accepts positions 0 to 3, even though up to 15 passed the earlier
  // check.
  if (static_cast<std::size_t>(sw) >= addresses.size()) {
    s.Error("ERROR: Invalid IO module switch position\r\n");
    return;
  }
  const RefValues ref{addresses[static_cast<std::size_t>(sw)], iw, ow};
  std::vector<ScanCommand>& table = pass ? s.inputScan : s.outputScan;
  bool full = false;
  // Starts after the marker line. Other lines beginning with ";" inside the part count as
  // comments.
  for (++i; i < lines.size() && !StartsWith(lines[i], other); ++i) {
    ScanCommand cmd;
    const int r = ParseScanLine(lines[i], ref, cmd);
    if (r < 0) {
      // The loop goes on after a bad line, so one run reports each of them.
      s.Error("ERROR: Invalid IO scan script\r\n");
    } else if (r > 0) {
      if (table.size() >= kMaxScanCommands) {
        // Reported once per module and pass. The remaining lines are still parsed, so their syntax
        // errors show up too.
        if (!full) s.Error("ERROR: Too many commands in IO scan table\r\n");
        full = true;
        continue;
      }
      table.push_back(cmd);
      s.ioTablePresent = true;
    }
  }
}

// Reads every entry twice, first for the input table and then for the output table, and writes
// each table once all modules have added to it. Nothing here empties the tables, so they must be
// empty when it is called.
void BuildIOScanTables() {
  MakeState& s = GetMakeState();
  // The same entries the IO configuration shows, gaps in the numbering included.
  const std::vector<std::string> entries = ReadIOEntryValues(core::GetProject());
  auto write = [&](std::uint16_t type, const std::vector<ScanCommand>& table) {
    // A table without commands gets no record at all.
    if (table.empty()) return;
    std::vector<std::uint8_t> data(8 * table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      // Each command is packed into 8 bytes: opcode at 0, first operand at 2, second at 6.
      // ListScan reads the same layout, so the two must change together.
      PutU16(&data[8 * i], table[i].opcode);
      PutU32(&data[8 * i + 2], table[i].op1);
      PutU16(&data[8 * i + 6], table[i].op2);
    }
    s.run.WriteRecord(type, data.data(), data.size());
  };
  for (int pass : {1, 0}) {
    for (const std::string& e : entries) {
      // Without a comma the whole entry is taken as the module and the rest is empty, which
      // ReadIOScanScript reports as an invalid entry.
      const std::size_t comma = e.find(',');
      ReadIOScanScript(pass, std::string_view(e).substr(0, comma),
                       comma == std::string::npos ? std::string_view() : std::string_view(e).substr(comma + 1));
    }
    write(pass ? kRecInputScan : kRecOutputScan, pass ? s.inputScan : s.outputScan);
  }
}

}  // namespace make
