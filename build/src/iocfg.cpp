/*
 * Converts the IO modules of a project between stored text and entries, and checks one entry's
 * addresses against a list of others. Text from ReadIOEntryValues goes through ParseIOEntry into
 * entries, and WriteIOEntries formats them back into the same section, whose name comes from the
 * project's target. The definition is looked up while parsing and is not stored. An entry without
 * one is still read and written, but takes no part in collisions.
 */
#include "build/iocfg.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <plat/ini.h>

#include "core/project.h"
#include "core/services.h"

namespace build {
namespace {

// Both lengths must be positive. With 16 addresses each, 0x308 meets 0x300 because 0x308 <= 0x30F
// and 0x300 <= 0x317; 0x310 only touches it and does not overlap.
bool Overlap(long a, long alen, long b, long blen) { return a <= b + blen - 1 && b <= a + alen - 1; }

// Needs e.def set. A switch position outside 0 to 255 gives base 0 instead of reading past the
// table.
long Base(const IOConfigEntry& e) {
  return e.sw >= 0 && e.sw < 256 ? static_cast<long>(e.def->switchTable[static_cast<std::size_t>(e.sw)]) : 0;
}

}  // namespace

std::string FormatIOEntry(const IOConfigEntry& e) {
  return core::Format("%s,%d,%d,%d", e.module.c_str(), e.sw, e.iw, e.ow);
}

std::optional<IOConfigEntry> ParseIOEntry(std::string_view value) {
  const std::size_t comma = value.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  IOConfigEntry e;
  e.module = std::string(value.substr(0, std::min<std::size_t>(comma, 259)));
  const std::string rest(value.substr(comma + 1));
  // %d skips leading blanks, so "0, 4,  8" and "0,4,8" both parse. Fewer than three numbers is
  // invalid; text after the third is ignored.
  if (std::sscanf(rest.c_str(), "%d, %d, %d", &e.sw, &e.iw, &e.ow) != 3) return std::nullopt;
  e.def = core::FindIOModuleDefinition(e.module);
  return e;
}

std::vector<std::string> ReadIOEntryValues(const core::CProject& project) {
  const std::string section = project.GetTarget() + "_IO";
  std::vector<std::pair<long, std::string>> found;
  for (const auto& [key, v] : plat::GetProfileSection(project.GetFileName(), section)) {
    if (key.size() <= 3 || strncasecmp(key.c_str(), "IO_", 3)) continue;
    const std::string digits = key.substr(3);
    // Only digits may follow the prefix: "io_12" counts, "IO_2A" does not.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      continue;
    std::string value = project.GetString(section, key);
    if (!value.empty()) found.emplace_back(std::strtol(digits.c_str(), nullptr, 10), value);
  }
  // Sorted by number, so IO_10 follows IO_2. Equal numbers such as IO_1 and IO_01 keep their file
  // order.
  std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(f.second);
  return out;
}

void WriteIOEntries(core::CProject& project, const std::vector<IOConfigEntry>& entries) {
  const std::string section = project.GetTarget() + "_IO";
  // Keys of the section that are not entries (the remote-I/O settings) stay.
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto& [key, v] : plat::GetProfileSection(project.GetFileName(), section))
    if (strncasecmp(key.c_str(), "IO_", 3)) lines.emplace_back(key, v);
  for (std::size_t i = 0; i < entries.size(); ++i)
    lines.emplace_back("IO_" + std::to_string(i), FormatIOEntry(entries[i]));
  plat::WriteProfileSection(project.GetFileName(), section, lines);
  project.SetTimeStamp(static_cast<unsigned long>(core::App().localTimeNow ? core::App().localTimeNow() : 0));
}

// Each rule runs over the whole list before the next begins, so an address collision with a late
// entry is reported ahead of an IW collision with the first.
std::optional<IOCollision> FindIOCollision(const IOConfigEntry& e, const std::vector<IOConfigEntry>& list, int skip) {
  if (!e.def) return std::nullopt;
  const core::IOModuleDef& d = *e.def;
  auto found = [&](int i, IOFocusField f, unsigned id, const char* text) {
    IOCollision c;
    c.index = i;
    c.focus = f;
    // The resource text serves as the format string, so a translation must keep its single %s.
    c.message = core::Format(core::ResText(id, text).c_str(), FormatIOEntry(list[static_cast<std::size_t>(i)]).c_str());
    return c;
  };
  const int n = static_cast<int>(list.size());
  if (d.inputs || d.outputs) {
    for (int i = 0; i < n; ++i) {
      const IOConfigEntry& o = list[static_cast<std::size_t>(i)];
      if (i == skip || !o.def) continue;
      // Inputs are compared with inputs and outputs with outputs; an input range may share
      // addresses with an output range.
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
      // iw is a word number but iwSize counts bytes, hence the doubling: iw 3 with size 4 covers
      // bytes 6 to 9.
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

}  // namespace build
