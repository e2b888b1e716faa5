/*
 * Turns the controller settings and the properties of a module into lines of text and prints them.
 * ControllerSettingsLines and ModulePropertyLines gather the values from the project, the module's
 * files and the program's hooks and return plain strings; the two Print functions hand these to
 * PrintLine. Labels are padded to fixed columns, so the values line up in a font of fixed pitch. A
 * print job must be running, as PrintLine does nothing without one.
 */
#include "core/printouts.h"

#include "core/module_params.h"
#include "core/print.h"
#include "core/project.h"
#include "core/services.h"
#include "core/util.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "plat/text.h"

namespace core {

namespace {

// Shortens as well as pads: a label longer than the width loses its end, and the value still
// starts in its column.
std::string Pad(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// The page header draws the title at a single y position, so a resource text of several lines is
// reduced to its first.
std::string FirstLine(const std::string& s) { return s.substr(0, s.find_first_of("\r\n")); }

std::string YesNo(bool on) { return on ? ResText(8630, "YES") : ResText(8631, "NO"); }

// "   label: " to column 40, then the value.
std::string Setting(std::string_view label, std::string_view value) {
  return Pad("   " + std::string(label) + ": ", 40) + std::string(value);
}
std::string Continuation(std::string_view value) { return std::string(40, ' ') + std::string(value); }
// "label: " to column 20, then the value.
std::string Property(std::string_view label, std::string_view value) {
  return Pad(std::string(label) + ": ", 20) + std::string(value);
}

}  // namespace

std::vector<std::string> ControllerSettingsLines(const CProject& p) {
  std::vector<std::string> l;
  // A set of bits: 1 autostart, 2 run/stop input, 4 reset programs, 8 reset outputs, 16 error
  // output. A mode of 21 (16 + 4 + 1) prints YES for autostart, reset programs and error output.
  const int r = p.GetRunMode();
  l.push_back("Run Mode");
  l.emplace_back();
  l.push_back(Setting("Autostart", YesNo(r & 1)));
  l.push_back(Setting("Run/Stop Input", YesNo(r & 2)));
  l.push_back(Continuation(p.GetRunStopInput()));
  l.push_back(Setting("Stop Program", std::to_string(p.GetStopProgram())));
  l.push_back(Setting("Reset Programs", YesNo(r & 4)));
  l.emplace_back();
  l.push_back(Setting("Error Output", YesNo(r & 16)));
  l.push_back(Continuation(p.GetErrorOutput()));
  l.push_back(Setting("Error Program", std::to_string(p.GetErrorProgram())));
  l.push_back(Setting("Reset Outputs", YesNo(r & 8)));
  l.insert(l.end(), {"", "", "Drives", ""});
  l.push_back(Setting("Project Drive", p.GetProjectDrive()));
  l.push_back(Setting("Start-up Drive", p.GetStartupDrive()));
  l.push_back(Setting("Kernel Drive", p.GetKernelDrive()));
  l.insert(l.end(), {"", "", "CI Options", ""});
  const std::string port = p.GetKernelComPort();
  std::string portText;
  // A port that begins with 0 is the internal one; "2" prints as COM2.
  if (!port.empty()) portText = port[0] == '0' ? ResText(8645, " internal COM port") : "COM" + port;
  l.push_back(Setting("Controller CI port", portText));
  const std::string params = p.GetKernelParams();
  l.push_back(Setting("Special Parameters", params.empty() ? ResText(8647, "<none>") : params));
  l.insert(l.end(), {"", "", "", "Password", ""});
  // The password itself never reaches paper.
  l.push_back(Setting("Password", p.GetPassword().empty() ? ResText(8647, "<none>") : "********"));
  l.insert(l.end(), {"", "", "", "Download", ""});
  l.push_back(Setting("Download Sources", YesNo(p.GetDownloadSources())));
  l.push_back(Setting("Download Modified Driver Files", YesNo(p.GetDownloadNewDrivers())));
  l.push_back(Setting("Delete Project before Download", YesNo(p.IsDeleteProjectBeforeDownload())));
  l.push_back(Setting("Stop Programs during Download", YesNo(p.IsStopProgramsDuringDownload())));
  // What the values above could not take from the file is named, not printed as if it were so.
  const auto unread = p.UnreadSettings();
  if (!unread.empty()) l.insert(l.end(), {"", ""});
  for (const auto& u : unread)
    l.push_back(Format("'%s' [%s] %s: %s", plat::PathText(p.GetFileName()).c_str(), p.SettingsSection().c_str(),
                       u.Shown().c_str(), u.why.c_str()));
  return l;
}

std::vector<std::string> ModulePropertyLines(const CProject& p, const ModuleEntry& e, std::string_view fuPrefix) {
  std::vector<std::string> l;
  static const char* const kKinds[] = {"Program", "CMP", "CFM"};
  // Indexes kKinds and the resource texts from 5510 on, so a kind outside 0 to 2 is shown as 0,
  // Program.
  const int kind = e.kind >= 0 && e.kind <= 2 ? e.kind : 0;
  l.push_back(Property("Type", ResText(5510 + static_cast<unsigned>(kind), kKinds[kind])));
  l.push_back(Property("Number", std::to_string(e.number)));
  l.push_back(Property("Version", std::to_string(e.version)));
  l.push_back(Property("Comment", e.comment));
  l.emplace_back();
  const bool imported = e.language == kLangImported;
  // An imported module is described by its object file for the current controller type, the others
  // by their source file.
  const std::string main = imported ? p.GetModuleObjPath(e) : p.GetModuleSourcePath(e);
  l.push_back(Property("File", main));
  if (auto fi = plat::StatFile(main)) {
    l.push_back(Property("Size", std::to_string(fi->size) + " bytes"));
    l.push_back(Property("Date", LongDateText(fi->mtime)));
  } else {
    l.push_back("Size: ");
    l.push_back("Date: ");
  }
  l.emplace_back();
  if (imported) {
    std::string info;
    if (App().moduleFileInfo && App().moduleFileInfo(main, info)) {
      // Splits the text at line feeds and drops carriage returns before them. "a\r\nb\n" gives the
      // lines "a" and "b", with no empty one after the last line feed.
      std::size_t start = 0;
      while (start < info.size()) {
        std::size_t end = info.find('\n', start);
        if (end == std::string::npos) end = info.size();
        std::string line = info.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        l.push_back(line);
        start = end + 1;
      }
    } else {
      l.push_back("Please import this module for the current controller type");
    }
  } else {
    l.push_back(Property("Language", e.language == kLangLdr ? "Ladder Diagram" : "Statement List"));
    auto obj = plat::StatFile(p.GetModuleObjPath(e));
    // Blank after the label when there is no object file for the current controller type.
    l.push_back(Property("Last Compiled", obj ? LongDateText(obj->mtime) : std::string()));
  }
  if (e.kind == kKindCmp || e.kind == kKindCfm) {
    const std::string mfu = p.GetModuleMfuPath(e);
    const ModuleParams params = ReadModuleParams(mfu, App().language());
    // The whole block hangs on the info text: without it no parameters are printed.
    // ReadModuleParams has already put the GB text where the current language has none.
    if (!params.info.empty()) {
      const std::string dashes(61, '-');
      l.insert(l.end(), {"", "", dashes, "", params.info, "", dashes, "", "Input Parameters", ""});
      // A parameter without text is left out but keeps its number: if just the second is filled,
      // it prints as kFirstParam + 1.
      for (int r = 0; r < kParamCount; ++r)
        if (!params.inputs[r].empty())
          l.push_back(Property(std::string(fuPrefix) + std::to_string(kFirstParam + r), params.inputs[r]));
      l.insert(l.end(), {"", "Output Parameters", ""});
      for (int r = 0; r < kParamCount; ++r)
        if (!params.outputs[r].empty())
          l.push_back(Property(std::string(fuPrefix) + std::to_string(kFirstParam + r), params.outputs[r]));
      l.insert(l.end(), {"", dashes, ""});
    }
  }
  return l;
}

void PrintControllerSettings() {
  // Set before the first line, because the page header that this line may bring on prints the
  // title.
  PrintSetTitle(FirstLine(ResText(150, "Controller Settings")));
  for (const std::string& line : ControllerSettingsLines(GetProject())) PrintLine(line);
}

// Sets no title, so the pages carry the one the caller has set.
void PrintModuleProperties(const ModuleEntry& entry, std::string_view fuPrefix) {
  for (const std::string& line : ModulePropertyLines(GetProject(), entry, fuPrefix)) PrintLine(line);
}

}  // namespace core
