/*
 * Reads, checks, writes and lists the drivers of a project and their options. The project file
 * holds one driver list per target and one option section per target and driver, while option
 * types, limits and labels come from the installed driver scripts. Values a user enters go through
 * ValidateDriverOption, which may correct them; the make uses the stricter DriverOptionValueSafe
 * before it puts stored values into commands. The make and the listing share ReadProjectDrivers,
 * so both see the same drivers.
 */
#include "make/drvcfg.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <plat/ini.h>

#include "core/project.h"
#include "core/services.h"
#include "core/settings.h"
#include "columns.h"
#include "time_stamp.h"

namespace make {
namespace {

// The target is part of the section name, for example "QXWX_DRV", so changing a project's target
// selects a different driver list.
std::string DrvSection(const core::CProject& p) { return p.GetTarget() + "_DRV"; }

// Looks for the label in the program's language and falls back to the GB text; the result is empty
// if the script has neither.
std::string OptionLabel(const std::string& script, int n) {
  std::string lang = core::App().language ? core::App().language() : "GB";
  // file-io: OptionLabel
  std::string v = plat::GetProfileString(script, "EDIT", lang + "_" + std::to_string(n));
  // file-io: OptionLabel
  if (v.empty()) v = plat::GetProfileString(script, "EDIT", "GB_" + std::to_string(n));
  return v;
}

// Items of "0..10;20" with the given base: the value is one of them.
bool InLimits(std::string_view limits, long value, int base) {
  // For "0..10;20" the value 7 matches the first item and 20 the second, while 15 matches none.
  // Empty limits accept nothing.
  std::string items(limits);
  std::size_t start = 0;
  while (start <= items.size()) {
    std::size_t end = items.find(';', start);
    std::string item = items.substr(start, end == std::string::npos ? std::string::npos : end - start);
    unsigned long lo, hi;
    char tail;
    const char* range = base == 16 ? "%lx..%lx%c" : "%lu..%lu%c";
    const char* one = base == 16 ? "%lx%c" : "%lu%c";
    // The extra %c detects text left over: exactly 2 conversions mean that the whole item is a
    // range. For "0..10x" the count is 3 and the item is skipped.
    if (std::sscanf(item.c_str(), range, &lo, &hi, &tail) == 2) {
      // The unsigned conversions accept a minus sign and wrap; the cast back to long restores the
      // negative bound, so "-5..5" works.
      if (value >= static_cast<long>(lo) && value <= static_cast<long>(hi)) return true;
    } else if (std::sscanf(item.c_str(), one, &lo, &tail) == 1 && value == static_cast<long>(lo)) {
      return true;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// The whole text must be a number, apart from leading white space and trailing blanks. "12a" fails
// in base 10 and gives 298 in base 16.
bool ReadWhole(std::string_view text, int base, long& v) {
  std::string t(text);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (t.empty()) return false;
  char* end = nullptr;
  v = std::strtol(t.c_str(), &end, base);
  return end && *end == 0;
}

}  // namespace

std::vector<std::string> ReadProjectDrivers(const core::CProject& project) {
  return project.GetNumberedValues(DrvSection(project), "DRV_");
}

// Returns an empty text for a list numbered 0, 1, 2 and so on. With DRV_0, DRV_1 and DRV_3 the gap
// is 2 and the note names the driver under DRV_3. Comparing number with position relies on entries
// sorted by number, and only the first gap is named.
std::string DriverListGapNote(const core::CProject& project) {
  const auto entries = project.GetNumberedEntries(DrvSection(project), "DRV_");
  std::size_t gap = 0;
  while (gap < entries.size() && entries[gap].number == static_cast<long>(gap)) ++gap;
  if (gap == entries.size()) return {};
  std::string kept;
  for (std::size_t i = gap; i < entries.size(); ++i)
    kept += (kept.empty() ? "" : ", ") + entries[i].value + " (" + entries[i].key + ")";
  return core::Format("The driver list [%s] has no DRV_%u; the drivers stored behind the gap are kept: %s",
                      DrvSection(project).c_str(), static_cast<unsigned>(gap), kept.c_str());
}

// Numbers the names afresh from 0 in the given order, so saving a list closes any gap it had.
bool WriteProjectDrivers(core::CProject& project, const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (std::size_t i = 0; i < names.size(); ++i) lines.emplace_back("DRV_" + std::to_string(i), names[i]);
  return project.ReplaceSection(DrvSection(project), lines, NowStamp());
}

// For an installed driver the name is taken from its script, not from the project's spelling. An
// unknown one keeps the stored name, cut to 255 characters, so it can still be shown.
DriverListEntry MakeDriverListEntry(std::string_view storedName) {
  DriverListEntry e;
  if (const core::DriverScript* d = core::FindDriverScript(storedName)) {
    e.name = d->name;
    e.number = d->driverNo;
    e.uses = d->usedDriver;
    e.description = d->description;
    e.installed = true;
  } else {
    e.name = std::string(storedName.substr(0, 255));
    e.description = core::ResText(8400, "< unknown >");
  }
  return e;
}

bool DriverNumberTaken(const std::vector<DriverListEntry>& list, int number) {
  return std::any_of(list.begin(), list.end(), [&](const DriverListEntry& e) { return e.number == number; });
}

// Only the first character counts: empty, n, N and 0 mean no, anything else means yes, including
// the stored "J".
bool YesNoChecked(std::string_view v) { return !(v.empty() || v[0] == 'n' || v[0] == 'N' || v[0] == '0'); }

// Returns nothing when the value is accepted, otherwise the message to show. The value may be
// changed on the way: yes/no becomes "J" or "N" and a long text is cut. Types without a case here
// are accepted as they are.
std::optional<std::string> ValidateDriverOption(const core::DriverOption& o, std::string& value) {
  long v = 0;
  switch (o.type) {
    case core::kOptYesNo:
      value = YesNoChecked(value) ? "J" : "N";
      return std::nullopt;
    case core::kOptTextLength: {
      int lo = 0, hi = 0;
      if (std::sscanf(o.limits.c_str(), "%d..%d", &lo, &hi) == 2) {
        // With limits "2..8" a text of 10 characters is cut to 8 and accepted, while one of 1
        // character is refused. The clamp keeps a negative maximum from becoming a huge size;
        // limits that do not parse set no bound.
        if (value.size() > static_cast<std::size_t>(std::max(hi, 0))) value.resize(static_cast<std::size_t>(std::max(hi, 0)));
        if (static_cast<int>(value.size()) < lo)
          return core::Format(core::ResText(8410, "Please enter at least %d characters.").c_str(), lo);
      }
      return std::nullopt;
    }
    case core::kOptDec:
      if (ReadWhole(value, 10, v) && InLimits(o.limits, v, 10)) return std::nullopt;
      return core::Format(core::ResText(8411, "Please enter a decimal number in the range of [%s].").c_str(),
                          o.limits.c_str());
    case core::kOptHex:
      if (ReadWhole(value, 16, v) && InLimits(o.limits, v, 16)) return std::nullopt;
      return core::Format(core::ResText(8412, "Please enter a hexadecimal number in the range of [%s].").c_str(),
                          o.limits.c_str());
    default:
      return std::nullopt;
  }
}

bool WriteDriverOptions(core::CProject& project, std::string_view driver,
                        const std::vector<core::DriverOption>& options) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto& o : options) lines.emplace_back(o.key, o.value);
  return project.ReplaceSection(project.GetTarget() + "_DRV_" + std::string(driver), lines, NowStamp());
}

// Options are numbered without gaps, so the first one missing ends the list, and at most 100 are
// read. A key the project lacks gets the script's default.
std::vector<core::DriverOption> LoadProjectDriverOptions(const core::CProject& project, std::string_view driver) {
  std::vector<core::DriverOption> out;
  const std::string section = project.GetTarget() + "_DRV_" + std::string(driver);
  for (int n = 0; n < 100; ++n) {
    auto o = core::LoadDriverOption(driver, project.GetTarget(), n);
    if (!o) break;
    o->value = project.GetString(section, o->key, o->defaultValue.c_str());
    out.push_back(*o);
  }
  return out;
}

// Decides for the make whether a stored value fits its option. The character test applies to every
// key; after it, the first option with the same key, ignoring case, gives the verdict, and a key
// the script does not declare passes on the character test alone.
bool DriverOptionValueSafe(std::string_view driver, std::string_view target, std::string_view key,
                           std::string_view value) {
  for (char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '"' || c == '\'') return false;
  for (int n = 0; n < 100; ++n) {
    auto o = core::LoadDriverOption(driver, target, n);
    if (!o) break;
    if (strcasecmp(o->key.c_str(), std::string(key).c_str())) continue;
    std::string v(value);
    // Compared directly because ValidateDriverOption would turn any text into "J" or "N" and
    // accept it.
    if (o->type == core::kOptYesNo) return v == "J" || v == "N";
    if (o->type == core::kOptTextLength) {
      const std::string before = v;
      // ValidateDriverOption cuts a long text instead of refusing it, so a changed copy means the
      // stored value was too long.
      return !ValidateDriverOption(*o, v) && v == before;
    }
    // Quotes were refused above, so a value cannot stretch over two items: ON";"OFF would
    // otherwise be found in "ON";"OFF".
    if (o->type == core::kOptText) {
      // One of the quoted items of the limits.
      return o->limits.find("\"" + v + "\"") != std::string::npos;
    }
    return !ValidateDriverOption(*o, v);
  }
  return true;
}

// The number comes from the installed script, so a listed driver without one does not count.
bool ProjectHasTcpIpDriver(const core::CProject& project) {
  // The list the make and the driver configuration read, gaps in the numbering included.
  for (const std::string& v : ReadProjectDrivers(project))
    if (const core::DriverScript* d = core::FindDriverScript(v); d && d->driverNo == kTcpIpDriverNo) return true;
  return false;
}

std::vector<std::string> DriverConfigurationLines(const core::CProject& project) {
  std::vector<std::string> lines;
  const std::vector<std::string> names = ReadProjectDrivers(project);
  lines.push_back(PadColumn("Name", 20) + PadColumn("Number", 10) + PadColumn("Uses", 10) + "Description");
  lines.emplace_back();
  for (const std::string& n : names) {
    DriverListEntry e = MakeDriverListEntry(n);
    // The bracketed name fills 40 columns, the sum of 20, 10 and 10, so the descriptions line up
    // for both kinds.
    if (e.installed)
      lines.push_back(PadColumn(e.name, 20) + PadColumn(std::to_string(e.number), 10) + PadColumn(e.uses, 10) +
                      e.description);
    else
      lines.push_back(PadColumn("[ " + e.name + " ]", 40) + e.description);
  }
  for (const std::string& n : names) {
    lines.emplace_back();
    lines.emplace_back();
    lines.push_back(core::Format(core::ResText(8404, "Options for '%s'").c_str(), n.c_str()));
    lines.emplace_back();
    // Remembered to tell below whether the driver added any option line.
    std::size_t before = lines.size();
    const std::string section = project.GetTarget() + "_DRV_" + n;
    const std::string script = core::GetDriverScriptPath(n, project.GetTarget());
    // An installed script gives the order and labels of the options, and one the project does not
    // store shows "?" rather than its default. Without a script the raw keys of the project's
    // section are listed.
    if (core::FindDriverScript(n)) {
      for (int i = 0; i < 100; ++i) {
        // file-io: DriverConfigurationLines
        std::string ctrl = plat::GetProfileString(script, "EDIT", "CTRL_" + std::to_string(i));
        if (ctrl.empty()) break;
        // The key is the first word of the CTRL_ line, or the whole line if it has no blank.
        const std::string key = ctrl.substr(0, ctrl.find(' '));
        lines.push_back(PadColumn("  " + OptionLabel(script, i) + ": ", 40) + project.GetString(section, key, "?"));
      }
    } else {
      // file-io: DriverConfigurationLines
      for (const auto& [k, v] : plat::GetProfileSection(project.GetFileName(), section))
        lines.push_back(PadColumn("  " + k + ": ", 40) + v);
    }
    if (lines.size() == before) lines.push_back(core::ResText(8405, "  <none>"));
  }
  return lines;
}

}  // namespace make
