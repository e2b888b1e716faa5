/*
 * Turns the numbered IO_ values of a project's target section into entries and back, checks
 * entries against each other, and backs the form in which one entry is edited. A stored value
 * passes through ParseIOEntry, which attaches the module definition; the collision search, the
 * form and the column texts then work from that definition. The form path runs from
 * OpenIOEntryForm through ApplyIOModuleRule to CheckIOEntryForm, which fills an entry only once
 * every field has passed. Entries borrow their definition by pointer, and it is null when the
 * module name is unknown.
 */
#include "make/iocfg.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <plat/ini.h>

#include "core/project.h"
#include "core/services.h"
#include "columns.h"
#include "time_stamp.h"

namespace make {
namespace {

// Both ranges are a start and a length, with inclusive ends. Start 0 with length 8 covers 0 to 7,
// so it meets a range starting at 7 but not one starting at 8. Lengths must be positive, which
// callers check first.
bool Overlap(long a, long alen, long b, long blen) { return a <= b + blen - 1 && b <= a + alen - 1; }

// Needs a non-null definition. The switch position indexes a table of 256, so a position read from
// the project is checked before use, and one outside it counts as address 0.
long Base(const IOConfigEntry& e) {
  return e.sw >= 0 && e.sw < 256 ? static_cast<long>(e.def->switchTable[static_cast<std::size_t>(e.sw)]) : 0;
}

// A field that reads as an integer: optional blanks, an optional sign, digits.
bool ReadInt(const std::string& text, int& v) {
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  if (!*p) return false;
  char* end = nullptr;
  // strtol reports overflow only through errno and leaves it alone on success, so an old ERANGE
  // would otherwise reject a good number.
  errno = 0;
  const long n = std::strtol(p, &end, 10);
  // A long can be wider than an int, so the int limits are tested as well as ERANGE; without them
  // the cast below could change the value.
  if (end == p || errno == ERANGE || n < INT_MIN || n > INT_MAX) return false;
  while (*end == ' ') ++end;
  if (*end) return false;
  v = static_cast<int>(n);
  return true;
}

// A zero in the switch table marks a position the module does not offer.
bool AllowsSwitch(const core::IOModuleDef& d, int sw) {
  return sw >= 0 && sw < 256 && d.switchTable[static_cast<std::size_t>(sw)] != 0;
}

// The word range a module's IW or OW bytes allow; false when the field is not checked.
bool WordRange(int bytes, int& hi) {
  // The highest start word that still keeps the module inside 256 words, with an odd byte count
  // rounded up to a whole word: 3 or 4 bytes give 254, 1 byte gives 255. A size of -1 allows any
  // word from 0 to 255.
  if (bytes > 0) hi = 256 - (bytes + 1) / 2;
  else if (bytes == -1) hi = 255;
  else return false;
  return true;
}

}  // namespace

std::string FormatIOEntry(const IOConfigEntry& e) {
  return core::Format("%s,%d,%d,%d", e.module.c_str(), e.sw, e.iw, e.ow);
}

// Fails without a comma or without three integers after it. An unknown module name is no failure:
// the entry comes back with a null definition, so it can still be shown and written again.
std::optional<IOConfigEntry> ParseIOEntry(std::string_view value) {
  const std::size_t comma = value.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  IOConfigEntry e;
  // Longer names are cut to 259 characters before the definition is looked up.
  e.module = std::string(value.substr(0, std::min<std::size_t>(comma, 259)));
  const std::string rest(value.substr(comma + 1));
  // A blank in the format matches any run of white space, none included, so both "M,1,2,3" and
  // "M,1, 2, 3" are read. Text after the third number is ignored.
  if (std::sscanf(rest.c_str(), "%d, %d, %d", &e.sw, &e.iw, &e.ow) != 3) return std::nullopt;
  e.def = core::FindIOModuleDefinition(e.module);
  return e;
}

std::vector<std::string> ReadIOEntryValues(const core::CProject& project) {
  return project.GetNumberedValues(project.GetTarget() + "_IO", "IO_");
}

std::vector<std::pair<std::string, std::string>> ReadIOEntryLines(const core::CProject& project) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& v : project.GetNumberedEntries(project.GetTarget() + "_IO", "IO_"))
    out.emplace_back(std::move(v.key), std::move(v.value));
  return out;
}

// Replaces the whole section: the kept keys come first, then the entries numbered from IO_0
// without gaps, whatever numbers they had before. A key counts as an entry by its first three
// characters, in either case.
bool WriteIOEntries(core::CProject& project, const std::vector<IOConfigEntry>& entries) {
  const std::string section = project.GetTarget() + "_IO";
  // Keys of the section that are not entries (the remote-I/O settings) stay.
  std::vector<std::pair<std::string, std::string>> lines;
  // file-io: WriteIOEntries
  for (const auto& [key, v] : plat::GetProfileSection(project.GetFileName(), section))
    if (strncasecmp(key.c_str(), "IO_", 3)) lines.emplace_back(key, v);
  for (std::size_t i = 0; i < entries.size(); ++i)
    lines.emplace_back("IO_" + std::to_string(i), FormatIOEntry(entries[i]));
  return project.ReplaceSection(section, lines, NowStamp());
}

// Returns the first collision found, trying switch addresses, then IW, then OW. The skip index
// lets an edited entry ignore its own place in the list; a negative one skips nothing. Entries
// without a definition have no known sizes and take no part.
std::optional<IOCollision> FindIOCollision(const IOConfigEntry& e, const std::vector<IOConfigEntry>& list, int skip) {
  if (!e.def) return std::nullopt;
  const core::IOModuleDef& d = *e.def;
  auto found = [&](int i, IOFocusField f, unsigned id, const char* text) {
    IOCollision c;
    c.index = i;
    c.focus = f;
    // The message names the entry already in the list, not the one being checked.
    c.message = core::Format(core::ResText(id, text).c_str(), FormatIOEntry(list[static_cast<std::size_t>(i)]).c_str());
    return c;
  };
  const int n = static_cast<int>(list.size());
  if (d.inputs || d.outputs) {
    for (int i = 0; i < n; ++i) {
      const IOConfigEntry& o = list[static_cast<std::size_t>(i)];
      if (i == skip || !o.def) continue;
      // Inputs are compared only with inputs and outputs only with outputs, so two modules may
      // share an address when one only reads and the other only writes.
      const bool out = o.def->outputs && d.outputs && Overlap(Base(e), d.outputs, Base(o), o.def->outputs);
      const bool in = o.def->inputs && d.inputs && Overlap(Base(e), d.inputs, Base(o), o.def->inputs);
      if (out || in)
        return found(i, kFocusSwitch, 8300, "'%s'\n\nIO address collision.\nSelect another switch position.");
    }
  }
  if (d.iwSize > 0) {
    for (int i = 0; i < n; ++i) {
      const IOConfigEntry& o = list[static_cast<std::size_t>(i)];
      if (i == skip || !o.def || o.def->iwSize <= 0) continue;
      // IW counts words but the size counts bytes, hence the doubling. IW 3 with 4 bytes covers
      // bytes 6 to 9 and collides with IW 4, which starts at byte 8.
      if (Overlap(2L * e.iw, d.iwSize, 2L * o.iw, o.def->iwSize))
        return found(i, kFocusIW, 8301, "'%s'\n\nZVK IW collision.");
    }
  }
  if (d.owSize > 0) {
    for (int i = 0; i < n; ++i) {
      const IOConfigEntry& o = list[static_cast<std::size_t>(i)];
      if (i == skip || !o.def || o.def->owSize <= 0) continue;
      if (Overlap(2L * e.ow, d.owSize, 2L * o.ow, o.def->owSize))
        return found(i, kFocusOW, 8302, "'%s'\n\nZVK OW collision.");
    }
  }
  return std::nullopt;
}

std::vector<int> AllowedSwitchPositions(const core::IOModuleDef& def) {
  std::vector<int> out;
  for (int i = 0; i < 256; ++i)
    if (AllowsSwitch(def, i)) out.push_back(i);
  return out;
}

std::vector<const core::IOModuleDef*> IOEntryModuleChoices() {
  std::vector<const core::IOModuleDef*> out;
  for (int i = 0; i < core::GetIOModuleDefinitionCount(); ++i)
    if (const core::IOModuleDef* d = core::GetIOModuleDefinition(i)) out.push_back(d);
  // Sorted without regard to case; the stable sort keeps modules with equal descriptions in
  // definition order.
  std::stable_sort(out.begin(), out.end(), [](const core::IOModuleDef* a, const core::IOModuleDef* b) {
    return strcasecmp(a->description.c_str(), b->description.c_str()) < 0;
  });
  return out;
}

IOEntryForm OpenIOEntryForm(const IOConfigEntry* entry) {
  IOEntryForm f;
  const auto choices = IOEntryModuleChoices();
  if (entry) {
    f.sw = std::to_string(entry->sw);
    f.iw = std::to_string(entry->iw);
    f.ow = std::to_string(entry->ow);
    for (const core::IOModuleDef* d : choices)
      if (d == entry->def) f.module = d;
  }
  // A new entry, or one whose module is unknown, starts with the first choice. The rule applied
  // next may then replace its switch position.
  if (!f.module && !choices.empty()) f.module = choices.front();
  ApplyIOModuleRule(f);
  return f;
}

void ApplyIOModuleRule(IOEntryForm& f) {
  if (!f.module) {
    f.swEnabled = f.iwEnabled = f.owEnabled = false;
    return;
  }
  const std::vector<int> allowed = AllowedSwitchPositions(*f.module);
  // With a single allowed position there is nothing to choose, so the field is locked and the text
  // set below supplies the value.
  f.swEnabled = allowed.size() > 1;
  f.iwEnabled = f.module->iwSize != 0;
  f.owEnabled = f.module->owSize != 0;
  int sw = -1;
  // A position the module accepts is kept when the module changes; otherwise the first allowed one
  // is put in. With 2, 4 and 6 allowed, "3" becomes "2". A module without positions leaves the
  // text alone.
  if (!allowed.empty() && !(ReadInt(f.sw, sw) && AllowsSwitch(*f.module, sw))) f.sw = std::to_string(allowed.front());
}

// Returns the first refusal with the field to focus, or nothing on success. All three texts must
// be integers, even those of disabled fields, and the entry stays untouched until every check has
// passed.
std::optional<IOEntryRefusal> CheckIOEntryForm(const IOEntryForm& f, IOConfigEntry& entry) {
  const std::string notInt = "Please enter an integer.";
  int sw = 0, iw = 0, ow = 0;
  if (!ReadInt(f.iw, iw)) return IOEntryRefusal{notInt, kFocusIW};
  if (!ReadInt(f.ow, ow)) return IOEntryRefusal{notInt, kFocusOW};
  if (!ReadInt(f.sw, sw)) return IOEntryRefusal{notInt, kFocusSwitch};
  if (!f.module) return IOEntryRefusal{core::ResText(8320, "No Module Type selected!"), kFocusModule};
  const core::IOModuleDef& d = *f.module;
  if (!d.AcceptsSwitch(sw)) {
    const std::vector<int> allowed = AllowedSwitchPositions(d);
    std::string list;
    for (int p : allowed) list += (list.empty() ? "" : ", ") + std::to_string(p);
    return IOEntryRefusal{core::Format(core::ResText(8321, "Valid switch positions are:\n\n%s").c_str(), list.c_str()),
                          kFocusSwitch};
  }
  auto range = [](int bytes, int value, IOFocusField focus) -> std::optional<IOEntryRefusal> {
    int hi = 0;
    if (!WordRange(bytes, hi) || (value >= 0 && value <= hi)) return std::nullopt;
    return IOEntryRefusal{core::Format("Please enter an integer between %d and %d.", 0, hi), focus};
  };
  if (auto r = range(d.iwSize, iw, kFocusIW)) return r;
  if (auto r = range(d.owSize, ow, kFocusOW)) return r;
  entry.module = d.name;
  entry.def = &d;
  entry.sw = sw;
  entry.iw = iw;
  entry.ow = ow;
  return std::nullopt;
}

// An unknown module shows its stored name in brackets, and the three functions below then show its
// numbers as stored. With a definition, a field the module does not use is left blank.
std::string IOEntryModuleText(const IOConfigEntry& e) { return e.def ? e.def->description : "[ " + e.module + " ]"; }
std::string IOEntrySwitchText(const IOConfigEntry& e) {
  return !e.def || !AllowedSwitchPositions(*e.def).empty() ? std::to_string(e.sw) : std::string();
}
std::string IOEntryIWText(const IOConfigEntry& e) {
  return !e.def || e.def->iwSize != 0 ? std::to_string(e.iw) : std::string();
}
std::string IOEntryOWText(const IOConfigEntry& e) {
  return !e.def || e.def->owSize != 0 ? std::to_string(e.ow) : std::string();
}

std::vector<std::string> IOConfigurationLines(const core::CProject& project) {
  std::vector<std::string> lines;
  lines.push_back(PadColumn("IO Module", 30) + PadColumn("Switch", 10) + PadColumn("IW", 10) + "OW");
  lines.emplace_back();
  for (const std::string& v : ReadIOEntryValues(project)) {
    if (auto e = ParseIOEntry(v)) {
      lines.push_back(PadColumn(IOEntryModuleText(*e), 30) + PadColumn(IOEntrySwitchText(*e), 10) +
                      PadColumn(IOEntryIWText(*e), 10) + IOEntryOWText(*e));
      continue;
    }
    // The message as it prints: one line per line of its text.
    const std::string text =
        core::Format(core::ResText(8303, "Skipping '%s'\n\nInvalid format of IO entry.").c_str(), v.c_str());
    std::size_t start = 0;
    // Splits at each newline and keeps empty lines, so the default message gives three lines, the
    // middle one empty. The rest after the last newline is added below the loop.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(text.substr(start, nl - start));
    lines.push_back(text.substr(start));
  }
  return lines;
}

}  // namespace make
