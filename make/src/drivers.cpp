// Driver scripts in the make: the link-and-load part of each configured driver's .DMK script.
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include <plat/files.h>
#include <plat/ini.h>
#include <plat/process.h>

#include "make/drvcfg.h"
#include "make/make.h"
#include "make/output.h"
#include "core/file_guard.h"
#include "core/project.h"
#include "core/runtime.h"
#include "core/services.h"
#include "core/settings.h"
#include "plat/text.h"

namespace make {
namespace {

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  std::size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return s.substr(b);
}

// A [CONST] or [DEFAULT] value: trimmed; a leading quote takes the text up to the next such quote.
std::string ScriptValue(std::string raw) {
  std::string v = Trim(raw.substr(0, 299));
  if (!v.empty() && (v[0] == '\'' || v[0] == '"')) {
    std::size_t end = v.find(v[0], 1);
    return v.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  return v;
}

// Raw values: the platform reader takes a matching pair of quotes off by itself.
std::string RawValue(const std::string& path, const std::string& section, const std::string& key) {
  // file-io: RawValue
  for (const auto& [k, v] : plat::GetProfileSection(path, section))
    if (!strcasecmp(k.c_str(), key.c_str())) return v;
  return {};
}

std::string Cut(std::string s, std::size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

}  // namespace

namespace {

// The expansion without the report; false when macro brackets are left.
bool ExpandQuietly(std::string& text, const std::vector<std::pair<std::string, std::string>>& macros) {
  for (std::size_t pass = 0; pass < macros.size(); ++pass) {
    bool replaced = false;
    for (const auto& [name, value] : macros) {
      const std::size_t at = text.find(name);
      if (at == std::string::npos) continue;
      text.replace(at, name.size(), value);
      replaced = true;
    }
    if (!replaced) break;
  }
  return text.find("<<<") == std::string::npos && text.find(">>>") == std::string::npos;
}

void ReportBadReplacement() { GetMakeState().Error("ERROR: Invalid replacement in driver script\r\n"); }

}  // namespace

bool ExpandDriverMacros(std::string& text, const std::vector<std::pair<std::string, std::string>>& macros) {
  if (ExpandQuietly(text, macros)) return true;
  ReportBadReplacement();
  return false;
}

void ProcessDriverScript(const std::string& name) {
  MakeState& s = GetMakeState();
  Print("include driver: " + name + "\r\n");
  std::string script = plat::JoinPath(s.runtimeDir, name + ".DMK");
  if (plat::IsPlainName(name))
    if (auto p = plat::ResolveInDir(s.runtimeDir, name + ".DMK")) script = *p;
  if (!plat::IsPlainName(name)) {
    s.Error("ERROR: Driver script not found [" + script + "]\r\n");
    return;
  }
  // A script that is there but cannot be read is named with the system's reason; the make only
  // reads it, so a read-only one serves.
  // Bytes that are no settings text, or a script cut inside a line, would read as a script
  // without the keys it lost: the driver is not taken, and the make fails with why.
  // file-io: ProcessDriverScript
  if (const plat::FileContent c = plat::ReadFileContent(script); !c.data) {
    if (c.Missing())
      s.Error("ERROR: Driver script not found [" + plat::PathText(script) + "]\r\n");
    else
      s.Error("ERROR: Driver script cannot be read [" + plat::PathText(script) + "]: " +
              plat::SystemErrorText(c.err) + "\r\n");
    return;
  } else if (const std::string why = core::SettingsTextFault(*c.data); !why.empty()) {
    s.Error("ERROR: Driver script cannot be read [" + plat::PathText(script) + "]: " + why + "\r\n");
    return;
  }
  core::CProject& project = core::GetProject();
  DriverEntry d;
  d.name = name;
  // file-io: ProcessDriverScript
  d.number = static_cast<int>(plat::GetProfileInt(script, "DRIVER", "DRIVERNO", -1));
  // file-io: ProcessDriverScript
  d.uses = Cut(plat::GetProfileString(script, "DRIVER", "USESDRIVER"), 511);

  const std::string optionSection = s.target + "_DRV_" + name;
  std::vector<std::pair<std::string, std::string>> macros = {
      {"<<<ZVKDIR>>>", s.programDir},       {"<<<RUNTIMEDIR>>>", s.runtimeDir},
      {"<<<CURRENTPROJECT>>>", s.projectFolder}, {"<<<PROJECT>>>", s.projectName},
      {"<<<TARGET>>>", s.target},           {"<<<LANGUAGE>>>", core::App().language ? core::App().language() : "GB"},
      {"<<<ALLPROJECTS>>>", s.projectsDir}, {"<<<PROJECT_CUR>>>", s.projectName}};
  // file-io: ProcessDriverScript
  for (const std::string& k : plat::GetProfileKeys(script, "CONST"))
    macros.emplace_back("<<<" + k + ">>>", ScriptValue(RawValue(script, "CONST", k)));
  std::vector<std::pair<std::string, std::string>> options;
  // file-io: ProcessDriverScript
  for (const std::string& k : plat::GetProfileKeys(project.GetFileName(), optionSection)) {
    std::string v = project.GetString(optionSection, k);
    macros.emplace_back("<<<" + k + ">>>", v);
    options.emplace_back(k, v);
  }
  // file-io: ProcessDriverScript
  for (const std::string& k : plat::GetProfileKeys(script, "DEFAULT"))
    macros.emplace_back("<<<" + k + ">>>", ScriptValue(RawValue(script, "DEFAULT", k)));

  if (d.number == kFieldbusDriverNo) {
    s.runMode[0] |= 0x20;
    s.runMode[6] = static_cast<std::uint16_t>(project.GetInt(optionSection, "CP61SWPOS", 5));
    s.runMode[7] = static_cast<std::uint16_t>(project.GetInt(optionSection, "FBINTNUM", 0));
    s.runMode[8] = static_cast<std::uint16_t>(project.GetInt(optionSection, "FBBAUD", 0));
    auto yes = [&](const char* key) {
      std::string v = project.GetString(optionSection, key, "N");
      return !(!v.empty() && (v[0] == 'N' || v[0] == 'n'));
    };
    s.runMode[0] = static_cast<std::uint16_t>(yes("SOFTERR") ? s.runMode[0] | 0x80 : s.runMode[0] & ~0x80);
    s.runMode[0] = static_cast<std::uint16_t>(yes("NOMINALCONFIG") ? s.runMode[0] | 0x100 : s.runMode[0] & ~0x100);
  }

  auto numbered = [&](const char* family, int maxSlots, auto&& each) {
    for (int n = 0; maxSlots < 0 || n < maxSlots; ++n) {
      // file-io: ProcessDriverScript
      std::string v = Cut(plat::GetProfileString(script, "LINK_LOAD", family + std::to_string(n)), 511);
      if (v.empty()) break;
      each(n, v);
    }
  };

  // Commands run without a shell: the script's command line is split into words first, so a
  // value from the project file stays inside one argument; the values must fit their option kind.
  bool optionsValid = true;
  numbered("EXECBEFORELINK_", -1, [&](int, std::string v) {
    if (optionsValid) {
      for (const auto& [k, val] : options)
        if (!DriverOptionValueSafe(name, s.target, k, val)) {
          s.Error("ERROR: Invalid value of driver option " + k + "\r\n");
          optionsValid = false;
        }
    }
    // The words run, the whole text is shown: one command, so one report of a bad macro.
    std::vector<std::string> argv = plat::SplitCommandLine(v);
    bool expanded = ExpandQuietly(v, macros);
    for (std::string& word : argv) expanded = ExpandQuietly(word, macros) && expanded;
    if (!expanded) ReportBadReplacement();
    if (optionsValid && !argv.empty()) {
      d.commands.push_back(std::move(argv));
      d.commandTexts.push_back(v);
    }
  });
  // file-io: ProcessDriverScript
  d.errorFile = Cut(plat::GetProfileString(script, "LINK_LOAD", "EXECBEFORELINKERRORFILE"), 511);
  if (!d.errorFile.empty()) ExpandDriverMacros(d.errorFile, macros);
  numbered("FILETOLINK_", 3, [&](int n, std::string v) {
    if (n == 2) s.Error("ERROR: Too many files to link\r\n");
    ExpandDriverMacros(v, macros);
    d.linkFiles.push_back(v);
  });
  numbered("FILETOLOAD_", -1, [&](int, std::string v) {
    ExpandDriverMacros(v, macros);
    d.loadFiles.push_back(v);
  });
  numbered("STARTUPLINE_", -1, [&](int, std::string v) {
    ExpandDriverMacros(v, macros);
    d.startupLines.push_back(v + "\r\n");
  });
  numbered("SAVESOURCE_", -1, [&](int, std::string v) {
    ExpandDriverMacros(v, macros);
    s.sideFiles.push_back(v);
  });
  s.drivers.push_back(std::move(d));
}

void ReadDriverList() {
  MakeState& s = GetMakeState();
  core::CProject& project = core::GetProject();
  // The same list the driver configuration shows, gaps in the numbering included.
  if (const std::string gap = DriverListGapNote(project); !gap.empty()) Print(gap + "\r\n");
  for (const std::string& v : ReadProjectDrivers(project)) {
    if (static_cast<int>(s.drivers.size()) >= kMaxDrivers) {
      s.Error(core::Format("ERROR: Too many drivers. A maximum number of %d drivers is possible per project.\r\n",
                           kMaxDrivers));
      break;
    }
    ProcessDriverScript(v);
  }
  if (!strcasecmp(s.target.c_str(), "QXWX")) {
    bool have = false;
    for (const DriverEntry& d : s.drivers) have |= d.number == kRemoteIoDriverNo;
    if (!have) ProcessDriverScript("QXWQJV");
  }
  if (!s.drivers.empty()) Print("sorting used Drivers\r\n");
  for (DriverEntry& d : s.drivers) {
    std::string piece;
    auto check = [&]() {
      // "-" is the script format's word for none.
      if (piece.empty() || piece == "-") {
        piece.clear();
        return true;
      }
      bool found = false;
      const bool isNumber = std::isdigit(static_cast<unsigned char>(piece[0])) != 0;
      for (const DriverEntry& o : s.drivers) {
        if (isNumber ? o.number == std::atoi(piece.c_str()) : !strcasecmp(o.name.c_str(), piece.c_str())) {
          found = true;
          if (d.usedNumbers.size() < 10) d.usedNumbers.push_back(o.number);
          break;
        }
      }
      if (!found) s.Error("ERROR: Driver " + piece + " used by driver " + d.name + " not included into project\r\n");
      piece.clear();
      return found;
    };
    bool ok = true;
    for (char c : d.uses) {
      if (c == ' ' || c == '\t' || c == ',') {
        if (!(ok = check())) break;
      } else {
        piece += c;
      }
    }
    if (ok) check();
  }
}

void AppendFileRecord(const std::string& path, int driverNo, int slot) {
  MakeState& s = GetMakeState();
  // A file that is there but cannot be read is not a missing one: its name and the reason.
  // file-io: AppendFileRecord
  const plat::FileContent c = plat::ReadFileContent(path);
  if (!c.data) {
    if (c.Missing())
      s.Error("ERROR: Cannot find file " + plat::PathText(path) + " to be linked into project file\r\n");
    else
      s.Error("ERROR: Cannot read file " + plat::PathText(path) + " to be linked into project file: " +
              plat::SystemErrorText(c.err) + "\r\n");
    return;
  }
  const std::vector<std::uint8_t> data(c.data->begin(), c.data->end());
  if (data.size() > kMaxLinkedFileSize) {
    s.Error("ERROR: File " + plat::PathText(path) + " is too large to be linked into project file\r\n");
    return;
  }
  RunFileWriter& w = s.run;
  if (w.WriteRunWord(static_cast<std::uint16_t>((kRecDriverData1 + slot) | kRunChecksumBit)) ||
      w.WriteRunWord(static_cast<std::uint16_t>(data.size() + 4)) || w.BeginRunChecksum() ||
      w.WriteRunWord(static_cast<std::uint16_t>(driverNo)) || w.WriteRunBytes(data.data(), data.size()))
    return;
  w.EndRunChecksum();
}

}  // namespace make
