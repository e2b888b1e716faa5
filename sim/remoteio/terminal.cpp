// The terminal's command set. A command is its letters, then numbers separated by "." and a
// write value behind "=". Unknown or malformed commands, slots without a module and channels
// out of range get an error reply.
#include "sim/rio_terminal.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "sim/commands.h"
#include "sim/controller.h"

namespace sim {
namespace rio {

// Sizes the channel tables from the declared counts, a negative count giving an empty table. Call
// it after setting inputs and outputs: channel lookups check against the table sizes, not against
// the counts.
void Module::Fit() {
  in.resize(static_cast<std::size_t>(inputs < 0 ? 0 : inputs));
  out.resize(static_cast<std::size_t>(outputs < 0 ? 0 : outputs));
}

namespace {

// Guards only the map below. The contents of a terminal are guarded by that terminal's own mutex.
std::mutex g_mapMutex;
// The static is built on the first call, so it does not depend on the order in which globals are
// initialized. Callers hold g_mapMutex while they use the returned reference.
std::map<const Controller*, std::shared_ptr<Terminal>>& Terminals() {
  static std::map<const Controller*, std::shared_ptr<Terminal>> m;
  return m;
}

// The parts of a command: "FI3.2=d" gives letters "FI", numbers {3, 2}, value "d".
struct Parsed {
  // Upper-cased by Parse, unlike value, which stays as it was sent.
  std::string letters;
  std::vector<int> numbers;
  bool dash = false;      // a "-" behind the numbers ("DO784-", "DS3.0-")
  bool write = false;
  std::string value;      // behind "="
  // Cleared by a number above 1000000 or by text left over after the last part.
  bool ok = true;
};

// Reads the parts strictly in order: letters, numbers, dash, value. "DS3.0-" gives "DS", {3, 0}
// and dash; a dot behind the last number is accepted, so "FE3." reads like "FE3".
Parsed Parse(std::string_view c) {
  Parsed p;
  std::size_t i = 0;
  while (i < c.size() && std::isalpha(static_cast<unsigned char>(c[i])))
    p.letters.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c[i++]))));
  while (i < c.size() && std::isdigit(static_cast<unsigned char>(c[i]))) {
    long v = 0;
    while (i < c.size() && std::isdigit(static_cast<unsigned char>(c[i]))) {
      v = v * 10 + (c[i++] - '0');
      if (v > 1000000) p.ok = false;
    }
    p.numbers.push_back(static_cast<int>(v));
    // Without a dot the outer loop ends by itself, because the character here cannot be a digit.
    if (i < c.size() && c[i] == '.') ++i;
  }
  if (i < c.size() && c[i] == '-') {
    p.dash = true;
    ++i;
  }
  if (i < c.size() && c[i] == '=') {
    p.write = true;
    p.value = std::string(c.substr(i + 1));
    i = c.size();
  }
  // Whatever no step consumed makes the command malformed, such as the "x" in "FE3x".
  if (i != c.size()) p.ok = false;
  return p;
}

// Accepts an optional minus and digits, nothing else: no plus sign, no spaces. The limit applies
// before the sign, so -2147483647 is the lowest value. On failure v keeps its old value.
bool Int(const std::string& s, int& v) {
  if (s.empty()) return false;
  std::size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  long n = 0;
  for (; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    n = n * 10 + (s[i] - '0');
    if (n > 0x7FFFFFFF) return false;
  }
  v = static_cast<int>(s[0] == '-' ? -n : n);
  return true;
}

// One bad item fails the whole list, and the result then holds just the items before it, so
// callers must look at ok first.
std::vector<int> IntList(const std::string& s, bool& ok) {
  std::vector<int> out;
  std::size_t pos = 0;
  ok = true;
  // The comparison includes the end position so that a trailing comma yields an empty last item,
  // which Int refuses: "1," fails, and so does an empty string.
  while (pos <= s.size()) {
    std::size_t comma = s.find(',', pos);
    std::string tok = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    int v = 0;
    if (!Int(tok, v)) {
      ok = false;
      return out;
    }
    out.push_back(v);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return out;
}

std::string Eq(int v) { return "=" + std::to_string(v); }
template <class C>
std::string Joined(const C& values, const char* sep) {
  // The "=" is written once, in front: {1, 2} with ", " gives "=1, 2", and an empty container
  // gives "=".
  std::string s = "=";
  bool first = true;
  for (int v : values) {
    if (!first) s += sep;
    s += std::to_string(v);
    first = false;
  }
  return s;
}

Reply Bad() { return Reply::Fail("?"); }

// One byte of the "DO" space.
int DoByte(const Terminal& t, int addr) {
  // The address ranges are 0 to 15 for the information bytes, 16 to 783 for 16 bytes per slot, 784
  // to 975 for 4 serial bytes per slot, and 4400 to 4407 for the system parameters. An address
  // outside them, or of an empty slot, reads as 0 and not as an error.
  if (addr >= 0 && addr < 16) return t.info[static_cast<std::size_t>(addr)];
  if (addr >= 4400 && addr < 4408) return t.sysParams[static_cast<std::size_t>(addr - 4400)];
  if (addr >= 16 && addr < 16 + 16 * 48) {
    // Address 45 is 29 bytes into this area: slot 1, offset 13, the revision.
    std::size_t slot = static_cast<std::size_t>((addr - 16) / 16);
    if (slot >= t.modules.size()) return 0;
    int off = (addr - 16) % 16;
    if (off == 13) return t.modules[slot].revision;
    if (off == 15) return t.modules[slot].paramCount;
    return 0;
  }
  if (addr >= 784 && addr < 784 + 4 * 48) {
    std::size_t slot = static_cast<std::size_t>((addr - 784) / 4);
    if (slot >= t.modules.size()) return 0;
    int byte = (addr - 784) % 4;
    // Most significant byte first: serial 0x1001 in slot 1 reads as 0, 0, 16, 1 at addresses 788
    // to 791.
    return static_cast<int>((t.modules[slot].serial >> (8 * (3 - byte))) & 0xFF);
  }
  return 0;
}

// The first number is the slot, counted from 0. The pointer goes into the modules vector, so it
// must not be kept across a change of that vector.
Module* Slot(Terminal& t, const Parsed& p) {
  if (p.numbers.empty()) return nullptr;
  std::size_t s = static_cast<std::size_t>(p.numbers[0]);
  return s < t.modules.size() ? &t.modules[s] : nullptr;
}

// A channel of the table of a slot: outputs ("FA", "FI", "FS", "DA") or inputs ("FE", "DE").
Channel* ChannelOf(Terminal& t, const Parsed& p, bool output) {
  Module* m = Slot(t, p);
  if (!m || p.numbers.size() < 2) return nullptr;
  std::size_t c = static_cast<std::size_t>(p.numbers[1]);
  // The second number is the channel, counted from 0 separately for inputs and outputs.
  auto& table = output ? m->out : m->in;
  return c < table.size() ? &table[c] : nullptr;
}

// "=v" sets, "=d" clears.
bool SetFlagged(const std::string& value, bool& flag, int& v) {
  // Clearing drops the flag but leaves the old number in v, so readers must test the flag first. A
  // malformed value changes neither.
  if (value == "d") {
    flag = false;
    return true;
  }
  int n = 0;
  if (!Int(value, n)) return false;
  flag = true;
  v = n;
  return true;
}

// Without a number the reply is the count of lines; with one it is that line, counted from 1.
Reply Lines(const std::vector<std::array<int, 4>>& lines, const Parsed& p) {
  if (p.numbers.empty()) return Reply::Ok(Eq(static_cast<int>(lines.size())));
  std::size_t k = static_cast<std::size_t>(p.numbers[0]);
  // Zero has to be refused here, since k - 1 below would wrap around.
  if (k < 1 || k > lines.size()) return Bad();
  return Reply::Ok(Joined(lines[k - 1], ","));
}

// The order of the tests matters. Commands about the whole terminal, and those whose first number
// is a trace entry, an error code or a parameter, must be answered before Slot, which would take
// that number for a slot and refuse it when no module is there.
Reply Read(Terminal& t, const Parsed& p) {
  const std::string& L = p.letters;
  const std::size_t n = p.numbers.size();
  if (L == "DL" && n == 0) return Reply::Ok("=" + t.menu);
  if (L == "DS" && n == 0) return Reply::Ok(Joined(t.diagnosis, ","));
  if (L == "PC") return Lines(t.configLines, p);
  if (L == "PS") return Lines(t.paramLines, p);
  if (L == "DO" && n == 1) {
    if (!p.dash) return Reply::Ok(Eq(DoByte(t, p.numbers[0])));
    std::string s;
    // Each of the four bytes gets its own "=": "DO784-" with serial 0x1000 in slot 0 answers
    // "=0=0=16=0".
    for (int i = 0; i < 4; ++i) s += Eq(DoByte(t, p.numbers[0] + i));
    return Reply::Ok(s);
  }
  if (n == 0) {
    if (L == "FE") return Reply::Ok(Eq(t.forceMode));
    if (L == "FI") return Reply::Ok(Eq(t.idleMode));
    if (L == "FS") return Reply::Ok(Eq(t.failMode));
    if (L == "DM") {
      // A reply count of 0 or more overrides the real number of modules; a negative one means
      // count them.
      int count = t.moduleCountReply >= 0 ? t.moduleCountReply : static_cast<int>(t.modules.size());
      return Reply::Ok(Eq(count));
    }
    if (L == "TM") return Reply::Ok(Eq(t.traceMode));
    if (L == "TT") return Reply::Ok(Eq(t.traceTrigger));
    if (L == "TD") return Reply::Ok(Joined(t.traceDefs, "="));
    if (L == "T") return Reply::Ok(Joined(t.time, ", "));
    if (L == "TS") return Reply::Ok(Eq(t.traceStatus));
    if (L == "TE") {
      int count = t.traceCountReply >= 0 ? t.traceCountReply : static_cast<int>(t.trace.size());
      return Reply::Ok(Eq(count));
    }
    return Bad();
  }
  if (L == "T" && n == 1) {
    std::size_t k = static_cast<std::size_t>(p.numbers[0]);
    return k < t.trace.size() ? Reply::Ok(Joined(t.trace[k], ", ")) : Bad();
  }
  if (L == "QF" && n == 1) {
    auto it = t.errorTexts.find(p.numbers[0]);
    return it != t.errorTexts.end() ? Reply::Ok("=" + it->second) : Bad();
  }
  if (L == "QP") {
    // There is at least one number here, because the n == 0 block above returns on each of its
    // paths.
    auto it = t.paramTexts.find(p.numbers[0]);
    if (it == t.paramTexts.end()) return Bad();
    const ParamText& pt = it->second;
    // The name alone, or the name and the number of blocks when there are any, such as
    // "=Channels,1". A second number then asks for one block, counted from 0.
    if (n == 1)
      return Reply::Ok("=" + pt.text + (pt.blocks.empty() ? "" : "," + std::to_string(pt.blocks.size())));
    std::size_t b = static_cast<std::size_t>(p.numbers[1]);
    return n == 2 && b < pt.blocks.size() ? Reply::Ok(Joined(pt.blocks[b], ",")) : Bad();
  }
  Module* m = Slot(t, p);
  if (!m) return Bad();
  if (n == 1) {
    if (L == "DM") return Reply::Ok(Eq(m->code) + "," + std::to_string(m->terminalId) + "," + m->type + "," + m->description);
    if (L == "DME") return Reply::Ok(Joined(std::array<int, 3>{m->inputs, m->inputWidth, m->inputKind}, ", "));
    if (L == "DMA") return Reply::Ok(Joined(std::array<int, 3>{m->outputs, m->outputWidth, m->outputKind}, ", "));
    if (L == "QM") return Reply::Ok(Eq(m->iw) + "," + std::to_string(m->ow));
    if (L == "PI") return Reply::Ok(Eq(static_cast<int>(m->paramLines.size())));
    if (L == "DS") return Reply::Ok(Joined(m->diag, ","));
    return Bad();
  }
  if (L == "DS" && n == 2 && p.dash) {
    // Channel diagnosis in table order, inputs first, from index i on.
    std::vector<int> all;
    for (const Channel& c : m->in) all.push_back(c.diag);
    for (const Channel& c : m->out) all.push_back(c.diag);
    // The index runs on from inputs to outputs: with 8 inputs and 8 outputs, index 8 is output 0.
    std::size_t from = static_cast<std::size_t>(p.numbers[1]);
    if (from >= all.size()) return Bad();
    std::string s;
    // A positive channelDiagPerReply cuts the reply short, so a client has to ask again from the
    // next index. Zero or less sends all remaining channels.
    std::size_t limit = t.channelDiagPerReply > 0 ? static_cast<std::size_t>(t.channelDiagPerReply) : all.size();
    for (std::size_t i = from; i < all.size() && i - from < limit; ++i) s += Eq(all[i]);
    return Reply::Ok(s);
  }
  if (L == "PI" && n == 2) {
    // Parameter lines count from 1, while slots and channels count from 0.
    std::size_t k = static_cast<std::size_t>(p.numbers[1]);
    return k >= 1 && k <= m->paramLines.size() ? Reply::Ok(Joined(m->paramLines[k - 1], ",")) : Bad();
  }
  // Reads a single parameter byte, and only with 0 and 8 as the last two numbers. Write takes
  // longer runs in the same form.
  if (L == "PI" && n == 4 && p.numbers[2] == 0 && p.numbers[3] == 8) {
    std::size_t f = static_cast<std::size_t>(p.numbers[1]);
    return f < 64 ? Reply::Ok(Eq(m->params[f])) : Bad();
  }
  if (n == 2) {
    // Other letters look in the input table. Those that name no known command still end in the
    // error reply below, even if the channel exists.
    bool output = L == "FA" || L == "FI" || L == "FS" || L == "DA";
    Channel* c = ChannelOf(t, p, output);
    if (!c) return Bad();
    // "=d" stands for a channel that is not forced, the same "d" that clears it in a write; an
    // idle or fail value that is not set reads "=x".
    if (L == "FA" || L == "FE") return Reply::Ok(c->forced ? Eq(c->force) : std::string("=d"));
    if (L == "FI") return Reply::Ok(c->idleSet ? Eq(c->idle) : std::string("=x"));
    if (L == "FS") return Reply::Ok(c->failSet ? Eq(c->fail) : std::string("=x"));
    if (L == "DA" || L == "DE") return Reply::Ok(Eq(c->process));
  }
  return Bad();
}

// Without a number every slot is cleared. A number beyond the last slot would match nothing and do
// so silently, so Answer checks the range before calling.
void ClearTable(Terminal& t, const Parsed& p, const std::string& which) {
  for (std::size_t s = 0; s < t.modules.size(); ++s) {
    if (!p.numbers.empty() && static_cast<std::size_t>(p.numbers[0]) != s) continue;
    Module& m = t.modules[s];
    for (auto* table : {&m.in, &m.out})
      for (Channel& c : *table) {
        // Flag and value go together, unlike a "=d" write, which leaves the value behind.
        if (which == "FEC") c.forced = false, c.force = 0;
        if (which == "FIC") c.idleSet = false, c.idle = 0;
        if (which == "FSC") c.failSet = false, c.fail = 0;
      }
  }
}

// As in Read, the commands without a slot come first. Each branch checks its whole input before it
// stores anything, so a refused write leaves the terminal unchanged.
Reply Write(Terminal& t, const Parsed& p) {
  const std::string& L = p.letters;
  const std::size_t n = p.numbers.size();
  int v = 0;
  if (n == 0) {
    // Picks the mode that the letters name, so all five share one parse and store. Null means the
    // letters are none of these.
    int* mode = L == "FE" ? &t.forceMode : L == "FI" ? &t.idleMode : L == "FS" ? &t.failMode
              : L == "TM" ? &t.traceMode : L == "TT" ? &t.traceTrigger : nullptr;
    if (mode) {
      if (!Int(p.value, v)) return Bad();
      *mode = v;
      return Reply::Ok();
    }
    if (L == "TD") {
      bool ok = false;
      std::vector<int> d = IntList(p.value, ok);
      if (!ok || d.size() != 3) return Bad();
      for (std::size_t i = 0; i < 3; ++i) t.traceDefs[i] = d[i];
      return Reply::Ok();
    }
    return Bad();
  }
  // Must stay ahead of Slot, as the first number is an index into the 8 system parameters and not
  // a slot.
  if (L == "PS" && n == 3 && p.numbers[0] < 8 && p.numbers[1] == 0 && p.numbers[2] == 8) {
    if (!Int(p.value, v)) return Bad();
    t.sysParams[static_cast<std::size_t>(p.numbers[0])] = v & 0xFF;
    return Reply::Ok();
  }
  Module* m = Slot(t, p);
  if (!m) return Bad();
  if (L == "PI" && n == 4 && p.numbers[2] == 0 && p.numbers[3] % 8 == 0) {
    // Little-endian 16-bit words; an odd count's last word carries one byte too many.
    int first = p.numbers[1], count = p.numbers[3] / 8;
    bool ok = false;
    std::vector<int> words = IntList(p.value, ok);
    // The sum cannot overflow, because Parse limits each number to 1000000. The word count must
    // match exactly, rounded up for an odd number of bytes.
    if (!ok || first < 0 || count <= 0 || first + count > 64 || words.size() != static_cast<std::size_t>((count + 1) / 2))
      return Bad();
    for (int i = 0; i < count; ++i)
      m->params[static_cast<std::size_t>(first + i)] =
          static_cast<std::uint8_t>(words[static_cast<std::size_t>(i / 2)] >> (8 * (i % 2)));
    return Reply::Ok();
  }
  if (n == 2) {
    bool output = L == "FA" || L == "FI" || L == "FS";
    Channel* c = ChannelOf(t, p, output);
    if (!c) return Bad();
    // Stays false for letters that cannot be written, such as "DA" and "DE", so process values are
    // refused here.
    bool done = false;
    if (L == "FA" || L == "FE") done = SetFlagged(p.value, c->forced, c->force);
    if (L == "FI") done = SetFlagged(p.value, c->idleSet, c->idle);
    if (L == "FS") done = SetFlagged(p.value, c->failSet, c->fail);
    return done ? Reply::Ok() : Bad();
  }
  return Bad();
}

// Prepared answers come first and match the exact command text, before any parsing, so they also
// work for commands the parser would refuse. If a text is in several of them, silence wins over an
// error and an error over a reply. The caller holds the terminal's mutex.
Reply Answer(Terminal& t, std::string_view command) {
  const std::string text(command);
  if (t.silent.count(text)) return Reply::None();
  if (t.errors.count(text)) return Reply::Fail("?");
  if (auto it = t.replies.find(text); it != t.replies.end()) return Reply::Ok(it->second);
  Parsed p = Parse(command);
  if (!p.ok) return Bad();
  // Clears are writes without a value.
  if ((p.letters == "FEC" || p.letters == "FIC" || p.letters == "FSC" || p.letters == "TC") && !p.write &&
      p.numbers.size() <= 1) {
    if (p.letters == "TC") {
      t.trace.clear();
    } else {
      // ClearTable skips slots that do not match without a word, so a slot without a module has to
      // be refused here.
      if (!p.numbers.empty() && static_cast<std::size_t>(p.numbers[0]) >= t.modules.size()) return Bad();
      ClearTable(t, p, p.letters);
    }
    // The log keeps the text as received, not the upper-cased letters, and takes accepted commands
    // only.
    t.writes.push_back(text);
    return Reply::Ok();
  }
  if (!p.write) return Read(t, p);
  Reply r = Write(t, p);
  if (r.kind == Reply::Kind::Text) t.writes.push_back(text);
  return r;
}

// The module kinds a terminal can be filled with from the command line, by their codes.
struct Kind {
  int code;
  const char* type;
  const char* description;
  int inputs, inputWidth, inputKind, outputs, outputWidth, outputKind, paramCount;
};
// Widths are bits per channel: Fill multiplies them by the channel count to find the words a
// module takes.
constexpr Kind kKinds[] = {
    {208, "BN-208", "Bus node", 1, 8, 4, 1, 8, 2, 4},     {10, "DI-8", "Digital inputs", 8, 1, 1, 0, 0, 0, 1},
    {11, "DI-16", "Digital inputs", 16, 1, 1, 0, 0, 0, 1}, {20, "DO-8", "Digital outputs", 0, 0, 0, 8, 1, 1, 0},
    {21, "DO-16", "Digital outputs", 0, 0, 0, 16, 1, 1, 0}, {130, "AI-4", "Analog inputs", 4, 16, 3, 0, 0, 0, 4},
    {140, "AO-2", "Analog outputs", 0, 0, 0, 2, 16, 3, 2},  {70, "PI", "Pneumatic interface", 0, 0, 0, 0, 0, 0, 0},
    {100, "VM-8", "Valve module", 0, 0, 0, 8, 1, 1, 0},    {101, "VM-16", "Valve module", 0, 0, 0, 16, 1, 1, 0}};

// All or nothing: one empty, overlong or non-digit item gives an empty result. No sign is
// accepted, so the numbers are never negative and callers need to check upper limits only.
std::vector<int> Numbers(const std::string& text, char sep) {
  std::vector<int> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find(sep, at), text.size());
    const std::string item = text.substr(at, end - at);
    // Six digits at most keep std::stoi within the range of int, so it cannot throw.
    if (item.empty() || item.size() > 6 || item.find_first_not_of("0123456789") != std::string::npos) return {};
    out.push_back(std::stoi(item));
    at = end + 1;
  }
  return out;
}

// Each item of an option's list ("a:b:c,d:e:f") as its numbers, when it has that many.
template <class F>
void EachItem(const std::map<std::string, std::string>& ext, const char* key, std::size_t fields, F take) {
  auto it = ext.find(key);
  if (it == ext.end()) return;
  const std::string& list = it->second;
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t end = std::min(list.find(',', at), list.size());
    const std::vector<int> v = Numbers(list.substr(at, end - at), ':');
    at = end + 1;
    // An item with a wrong count or a bad number is skipped silently, and the items after it are
    // still taken.
    if (v.size() == fields) take(v);
  }
}

// The description a parameter's "QP" blocks carry for a bit-coded parameter (format 64): one
// value text per bit, bit 0 first, in a field of 8, 16 or 32 bits.
std::vector<std::vector<int>> BitCodedBlocks(const std::vector<std::string>& texts) {
  const int widthCode = texts.size() <= 8 ? 3 : texts.size() <= 16 ? 4 : 6;
  // Layout: two bytes filled in at the end, the format, the number of texts, the bit numbers, then
  // each text with a closing 0.
  std::vector<int> d = {0, 0, 64, static_cast<int>(texts.size())};
  for (std::size_t bit = 0; bit < texts.size(); ++bit) d.push_back(static_cast<int>(bit));
  for (const std::string& text : texts) {
    for (unsigned char ch : text) d.push_back(ch);
    d.push_back(0);
  }
  // The first two bytes count the bytes behind them.
  const int length = static_cast<int>(d.size()) - 2;
  // The length has 12 bits: the low 8 in byte 0, the high 4 in the lower half of byte 1, below the
  // width code. The texts on, wide and fast make 20 bytes, so the length is 18 and the two bytes
  // are 18 and 48.
  d[0] = length & 0xFF;
  d[1] = widthCode << 4 | (length >> 8 & 0x0F);
  std::vector<std::vector<int>> blocks;
  // Blocks hold 40 numbers each, and the last one holds what remains.
  for (std::size_t at = 0; at < d.size(); at += 40)
    blocks.emplace_back(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(std::min(at + 40, d.size())));
  return blocks;
}

// "--ext rio.paramtexts=7:Filter,9:Channels:on/wide/fast": parameter 7 named "Filter", parameter 9
// bit-coded with a text for each bit.
void ParamTexts(Terminal& t, const std::string& list) {
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t end = std::min(list.find(',', at), list.size());
    const std::string item = list.substr(at, end - at);
    at = end + 1;
    const std::size_t colon = item.find(':');
    const std::vector<int> number = Numbers(item.substr(0, colon), ':');
    // An item without a colon or with a bad number is dropped. The check must come before rest is
    // cut out, as colon + 1 means nothing without a colon.
    if (colon == std::string::npos || number.size() != 1) continue;
    const std::string rest = item.substr(colon + 1);
    const std::size_t second = rest.find(':');
    ParamText text;
    text.text = rest.substr(0, second);
    if (second != std::string::npos) {
      std::vector<std::string> bits;
      std::size_t from = second + 1;
      // Stops at 32 texts, the widest field BitCodedBlocks describes. Empty texts count, so
      // "on//fast" leaves bit 1 without a text but keeps fast on bit 2.
      while (from <= rest.size() && bits.size() < 32) {
        const std::size_t slash = std::min(rest.find('/', from), rest.size());
        bits.push_back(rest.substr(from, slash - from));
        from = slash + 1;
      }
      text.blocks = BitCodedBlocks(bits);
    }
    // A number given twice keeps the later entry.
    t.paramTexts[number[0]] = text;
  }
}

// "--ext rio.modules=208,10,20" puts those modules into slots 0, 1, 2 with the terminal's own
// mapping (the bus node at word 128, the others from word 0); "--ext rio.diag=1:2:5" gives
// slot 1 the diagnosis of error 5 on output channel 2 (channel 130 and up: input channel).
// Parameter lines, system lines, information bytes, trace memory and parameter texts follow
// (see sim/README.md).
void Fill(Terminal& t, const Controller& c) {
  // The modules must be filled in first, because the diagnosis and parameter lines are checked
  // against the slots that exist by then. Bad items are skipped, not reported.
  const auto& ext = c.GetOptions().extensions;
  if (auto it = ext.find("rio.modules"); it != ext.end()) {
    int iw = 0, ow = 0;
    std::size_t at = 0;
    const std::string& list = it->second;
    // 48 is also the number of slots that the address ranges in DoByte have room for.
    while (at < list.size() && t.modules.size() < 48) {
      const std::size_t end = std::min(list.find(',', at), list.size());
      const std::vector<int> code = Numbers(list.substr(at, end - at), ',');
      at = end + 1;
      const Kind* kind = nullptr;
      for (const Kind& k : kKinds)
        if (!code.empty() && k.code == code[0]) kind = &k;
      // An unknown code leaves no gap: "208,99,10" puts module 10 into slot 1.
      if (!kind) continue;
      Module m;
      m.code = kind->code;
      // Taken from the size before the push, so slot 0 gets 2, slot 1 gets 3 and so on. The serial
      // below relies on the same order.
      m.terminalId = static_cast<int>(t.modules.size()) + 2;
      m.type = kind->type, m.description = kind->description;
      m.inputs = kind->inputs, m.inputWidth = kind->inputWidth, m.inputKind = kind->inputKind;
      m.outputs = kind->outputs, m.outputWidth = kind->outputWidth, m.outputKind = kind->outputKind;
      m.paramCount = kind->paramCount;
      m.serial = 0x1000u + static_cast<std::uint32_t>(t.modules.size());
      // Bits rounded up to whole 16-bit words: 8 inputs of 1 bit take 1 word, 4 inputs of 16 bits
      // take 4.
      const int inWords = (m.inputs * m.inputWidth + 15) / 16, outWords = (m.outputs * m.outputWidth + 15) / 16;
      // The bus node does not move the running word positions. With "208,10,130" module 10 has its
      // inputs at word 0 and module 130 at word 1, and the next inputs would start at word 5. -1
      // marks a direction without words.
      if (m.code == 208) {
        m.iw = m.inputs ? 128 : -1;
        m.ow = m.outputs ? 128 : -1;
      } else {
        m.iw = inWords ? iw : -1;
        m.ow = outWords ? ow : -1;
        iw += inWords;
        ow += outWords;
      }
      // Must run before the copy goes into the vector, and before rio.diag below looks for
      // channels in these tables.
      m.Fit();
      t.modules.push_back(m);
    }
    // The texts the terminal knows of its own error codes, as the shipped catalogue names them.
    t.errorTexts = {{1, "Undervoltage"}, {2, "Wire fracture"}, {5, "Short circuit"}, {200, "Module missing"}};
  }
  if (auto it = ext.find("rio.diag"); it != ext.end()) {
    std::size_t at = 0;
    const std::string& list = it->second;
    while (at < list.size()) {
      const std::size_t end = std::min(list.find(',', at), list.size());
      const std::vector<int> v = Numbers(list.substr(at, end - at), ':');
      at = end + 1;
      if (v.size() != 3 || v[0] >= static_cast<int>(t.modules.size()) || v[1] > 255 || v[2] > 255) continue;
      Module& m = t.modules[static_cast<std::size_t>(v[0])];
      // The module's own diagnosis is set even when the channel below turns out not to exist.
      m.diag = {v[1], v[2], 0, 0};
      std::vector<Channel>& channels = v[1] >= 128 ? m.in : m.out;
      // The split is at 128, so channel number 130 is input channel 2.
      const std::size_t ch = static_cast<std::size_t>(v[1] >= 128 ? v[1] - 128 : v[1]);
      if (ch < channels.size()) channels[ch].diag = v[2];
    }
  }
  // slot:number:channel:byte:bit:width, a module's parameter lines.
  EachItem(ext, "rio.params", 6, [&](const std::vector<int>& v) {
    // The slot only selects the module and is not stored: the line keeps the other five numbers.
    // The bit must be 0 to 7 and the width 1 to 32.
    if (v[0] >= static_cast<int>(t.modules.size()) || v[4] > 7 || v[5] < 1 || v[5] > 32) return;
    t.modules[static_cast<std::size_t>(v[0])].paramLines.push_back({v[1], v[2], v[3], v[4], v[5]});
  });
  // number:byte:bit:width, the system parameter and system configuration lines (31 at most).
  for (auto [key, lines] : {std::pair{"rio.sysparams", &t.paramLines}, std::pair{"rio.sysconfig", &t.configLines}})
    EachItem(ext, key, 4, [&, lines = lines](const std::vector<int>& v) {
      // The limit of 31 holds for each list separately, and lines past it are dropped.
      if (lines->size() < 31 && v[2] <= 7 && v[3] >= 1 && v[3] <= 32) lines->push_back({v[0], v[1], v[2], v[3]});
    });
  // The 16 system information bytes.
  EachItem(ext, "rio.info", 16, [&](const std::vector<int>& v) {
    // EachItem passes on only items of exactly 16 numbers, so the index stays in range. If several
    // are given, the last one wins.
    for (std::size_t i = 0; i < 16; ++i) t.info[i] = v[i] & 0xFF;
  });
  // Trace entries of ten numbers each: days, hours, minutes, seconds, hundredths, a sixth number,
  // module, channel, error code, further channels.
  EachItem(ext, "rio.trace", 10, [&](const std::vector<int>& v) {
    // Keeps the first 40 entries and ignores the rest.
    if (t.trace.size() >= 40) return;
    std::array<int, 10> entry{};
    std::copy(v.begin(), v.end(), entry.begin());
    t.trace.push_back(entry);
  });
  if (auto it = ext.find("rio.paramtexts"); it != ext.end()) ParamTexts(t, it->second);
}

const Extension remoteIoExtension("remoteio",
                                  {"rio.modules", "rio.diag", "rio.params", "rio.paramtexts", "rio.sysparams",
                                   "rio.sysconfig", "rio.info", "rio.trace"},
                                  [](Controller& c) {
  auto terminal = std::make_shared<Terminal>();
  // Filled before the map or the command handler can reach it, so no lock is needed yet.
  Fill(*terminal, c);
  {
    std::lock_guard<std::mutex> lock(g_mapMutex);
    // Assigned rather than inserted, so a controller at an address used before gets its new
    // terminal instead of the old one.
    Terminals()[&c] = terminal;
  }
  // The handler shares ownership of the terminal with the map and holds the terminal's mutex for
  // the whole answer, so two commands cannot mix their reads and writes.
  c.Commands().Register("!49", [terminal](Request& r) {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    return Answer(*terminal, r.args);
  });
});

}  // namespace

// Null when the controller has no terminal. The result is the live object the handler works on,
// not a copy, so hold its mutex while commands may be running.
std::shared_ptr<Terminal> TerminalOfForTesting(const Controller& controller) {
  std::lock_guard<std::mutex> lock(g_mapMutex);
  auto it = Terminals().find(&controller);
  return it == Terminals().end() ? nullptr : it->second;
}

}  // namespace rio
}  // namespace sim
