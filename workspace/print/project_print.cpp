/*
 * Prints a project as one job made of sections that can be switched on and off. PrintFlags carries
 * the choice: LoadPrintFlags and SavePrintFlags keep it in the project, FlagsForPart derives it
 * from the name of a single part, and ProjectPrintModel holds it while the user edits it.
 * PrintProjectJob then walks the sections in a fixed order, with CollectModules choosing the
 * modules. The printing calls act on one current job, so the section printers may run only between
 * its start and end. Printout() holds replaceable callbacks for work done elsewhere.
 */
#include "plat/text.h"
#include "project_print.h"

#include <strings.h>

#include <algorithm>

#include "core/print.h"
#include "core/printouts.h"
#include "core/project.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/util.h"
#include "editors/alloc_editor.h"
#include "editors/operand.h"
#include "editors/project_glue.h"
#include "editors/stl_document.h"
#include "editors/strings_file.h"
#include "make/drvcfg.h"
#include "make/iocfg.h"
#include "make/xref.h"
#include "plat/files.h"
#include "project_tree_model.h"

namespace ws {

namespace {

// Rows are looked up by section number, so their order must match the kSec constants. Each holds
// the key in the project's PRINT group, a text id with its English text, and the default. METRIC
// has id 0 and default 0: it is never written back and prints only if the project already holds a
// nonzero value.
constexpr PrintCheck kChecks[kSecCount] = {
    {"TITLE", 1217, "Title Page", 1},
    {"DOCTEXT", 1115, "Documentation", 1},
    {"CTRLSETTINGS", 1108, "Controller Settings", 1},
    {"PROJECTTREE", 1109, "Program and Module Overview", 1},
    {"IO", 1110, "Input and Output Modules", 1},
    {"DRIVER", 1111, "Drivers", 1},
    {"ALLOCATIONLIST", 1104, "Allocation List", 1},
    {"STRINGS", 1116, "Strings", 1},
    {"PROPERTIES", 1117, "Program and Module Properties", 1},
    {"SOURCE", 1112, "Programs, CMPs, CFMs (Source Code)", 1},
    {"LOG", 1113, "Log Files", 1},
    {"XREF", 1114, "Cross Reference List", 1},
    {"METRIC", 0, "", 0},
};

// Template texts hold several lines; the first is the title wanted on paper.
std::string FirstLine(const std::string& s) { return s.substr(0, s.find_first_of("\r\n")); }

int On(const PrintFlags& f, int s) { return f.on[static_cast<std::size_t>(s)]; }

// A section that begins on a page of its own.
template <class F>
void Framed(F&& body) {
  // Headers set by the section before would otherwise carry over to this one.
  core::PrintClearHeaders();
  core::PrintStartPage();
  body();
  core::PrintEndPage();
}

void PrintLines(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) core::PrintLine(l);
}

void PrintTitlePage() {
  core::PrintSetPageNumber(0);
  core::PrintStartPage();
  const core::PrintMetrics& m = core::PrintGetMetrics();
  const int lh = m.lineHeight;
  // Starts ten widest characters left of the middle: margin 100, line width 1000 and character
  // width 20 give 100 + 500 - 200 = 400. The height is a third of the way from the top margin to
  // the footer line.
  int x = m.leftMargin + m.lineWidth / 2 - 10 * m.tm.maxCharWidth;
  int y = m.topMargin + (m.footerLine - m.topMargin) / 3;
  core::PrintTextAt(x, y, core::ResText(128, "ZVK"));
  y += 2 * lh;
  core::PrintTextAt(x, y, core::GetProject().GetName());
  x = m.leftMargin;
  // Leaves room for exactly three lines above the footer: version, user and date.
  y = m.footerLine - 3 * lh;
  std::string version = core::App().productVersion ? core::App().productVersion() : std::string();
  core::PrintTextAt(x, y, version.empty() ? "UNKNOWN" : version);
  y += lh;
  std::string user = core::App().userName ? core::App().userName() : std::string();
  core::PrintTextAt(x, y, user.empty() ? core::ResText(5702, "UNKNOWN USER") : user);
  y += lh;
  core::PrintTextAt(x, y, core::LongDateText(core::PrintNow()));
  // No header and no footer; the page after it is page 1.
  core::PrintSetPosition(0, 0);
  core::PrintEndPage();
}

void PrintDocumentation() {
  Framed([] {
    core::PrintSetTitle(core::ResText(5703, "Project Documentation"));
    const std::string doc = core::GetProject().GetDocFile();
    auto info = doc.empty() ? std::nullopt : plat::StatFile(doc);
    const std::string base = plat::BaseName(doc);
    // A missing file and an empty one are treated alike. Past this test just project.txt is
    // printed as text; any other document gets a note and its path, since its format is not known
    // here.
    if (!info || info->size == 0) {
      core::PrintLine(core::ResText(5705, "Sorry, no project documentation available for this project."));
    } else if (plat::EqualNoCase(base, "project.txt")) {
      core::PrintTextFile(doc);
    } else {
      core::PrintLine(core::ResText(5706, "Please use the program used to edit the documentation to print the file"));
      core::PrintLine("");
      core::PrintLine(doc);
    }
  });
}

std::string FuPrefix() {
  if (Printout().fuPrefix) return Printout().fuPrefix();
  return "FU";
}

// Without a callback, operands and module references are resolved against the open project.
editors::StlOptions StlOptions() {
  if (Printout().stlOptions) return Printout().stlOptions();
  editors::StlOptions o;
  o.allocList = editors::GetAllocList(&core::GetProject());
  o.findModule = editors::ModuleFinderFor(&core::GetProject());
  return o;
}

// Keeps everything about one module together: properties, source and log come out before the next
// module starts. Modules in a language other than STL or LDR have no source page.
void PrintModules(const PrintFlags& flags) {
  core::CProject& p = core::GetProject();
  for (core::ModuleEntry* m : CollectModules(flags)) {
    if (On(flags, kSecProps)) {
      Framed([&] {
        core::PrintSetTitle(core::Format(core::ResText(5700, "Properties of %s").c_str(), m->displayName.c_str()));
        core::PrintModuleProperties(*m, FuPrefix());
      });
    }
    if (On(flags, kSecSource) && (m->language == core::kLangStl || m->language == core::kLangLdr)) {
      Framed([&] {
        core::PrintSetTitle(m->displayName + " - " + m->comment);
        const std::string src = p.GetModuleSourcePath(*m);
        if (m->language == core::kLangStl) {
          const bool numbers = core::ProgramSettings(core::App().settingsFile()).GetPrintLineNumbers() != 0;
          std::string unreadable;
          const std::vector<std::string> lines = editors::PrintStlSource(src, numbers, StlOptions(), &unreadable);
          // The reason a source could not be read goes on the page ahead of whatever lines there
          // are.
          if (!unreadable.empty()) core::PrintLine(unreadable);
          PrintLines(lines);
        } else if (Printout().printLadderProgram) {
          Printout().printLadderProgram(src);
        }
      });
    }
    if (On(flags, kSecLog)) {
      const std::string log = p.GetModuleLogPath(*m);
      // Checked before Framed, so a module without a log does not cost an empty page.
      if (plat::StatFile(log)) {
        Framed([&] {
          core::PrintSetTitle(core::Format(core::ResText(5701, "Log file for %s").c_str(), m->displayName.c_str()));
          core::PrintTextFile(log);
        });
      }
    }
  }
}

void PrintTextSection(const editors::PrintText& t) {
  core::PrintSetTitle(t.title);
  core::PrintSetHeader1(t.header1);
  core::PrintSetHeader2(t.header2);
  PrintLines(t.lines);
}

}  // namespace

const PrintCheck& PrintCheckOf(int section) { return kChecks[section]; }

// One shared, changeable set of callbacks. Only the two cross reference entries are filled in
// here; the others stay empty until assigned through this reference, so each use tests its
// callback first.
PrintoutServices& Printout() {
  static PrintoutServices s = [] {
    PrintoutServices d;
    d.buildCrossReference = [] { return make::BuildCrossReference() != 0; };
    d.printCrossReference = [] { make::PrintCrossReference(); };
    return d;
  }();
  return s;
}

// Needs the padded form of exactly 12 characters: "CZ0P07V2.AWL" passes, "CZ0P7V2.awl" with its 11
// does not. The characters at 4, 5 and 7, where the number and version stand, are not checked to
// be digits.
bool IsModuleFileName(std::string_view n) {
  if (n.size() != 12) return false;
  auto up = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  if (up(n[0]) != 'C' || up(n[1]) != 'Z' || n[2] != '0') return false;
  if (up(n[3]) != 'P' && up(n[3]) != 'B' && up(n[3]) != 'F') return false;
  if (up(n[6]) != 'V') return false;
  return plat::EqualNoCase(n.substr(8), ".AWL") || plat::EqualNoCase(n.substr(8), ".KOP");
}

// Any nonzero stored number becomes 1; a missing key takes the section's default.
PrintFlags LoadPrintFlags(const core::CProject& project) {
  PrintFlags f;
  for (int s = 0; s < kSecCount; ++s)
    f.on[static_cast<std::size_t>(s)] = project.GetInt("PRINT", kChecks[s].key, kChecks[s].def) != 0 ? 1 : 0;
  return f;
}

void SavePrintFlags(core::CProject& project, const PrintFlags& flags) {
  for (int s = 0; s < kSecCount; ++s)
    if (kChecks[s].id != 0) project.WriteString("PRINT", kChecks[s].key, On(flags, s) ? "1" : "0");
}

// Turns on the one section that belongs to the part, compared without regard to case. A module
// file name selects the source of that module alone. An unknown name gives nullopt, so the caller
// can tell it from an empty choice.
std::optional<PrintFlags> FlagsForPart(std::string_view part) {
  PrintFlags f;
  if (plat::EqualNoCase(part, "ProjectTree")) {
    f.on[kSecTree] = 1;
  } else if (plat::EqualNoCase(part, "AllocList")) {
    f.on[kSecAlloc] = 1;
  } else if (plat::EqualNoCase(part, "StringsEditor")) {
    f.on[kSecStrings] = 1;
  } else if (plat::EqualNoCase(part, "CrossRef")) {
    // The list is built here, before any job is started; if that fails there is nothing to print
    // and no flags are returned.
    f.on[kSecXref] = Printout().buildCrossReference && Printout().buildCrossReference() ? 1 : 0;
    if (!f.on[kSecXref]) return std::nullopt;
  } else if (plat::EqualNoCase(part, "IOConfig") || plat::EqualNoCase(part, "QJVConfig")) {
    f.on[kSecIo] = 1;
  } else if (plat::EqualNoCase(part, "Drivers")) {
    f.on[kSecDrivers] = 1;
  } else if (IsModuleFileName(part)) {
    f.on[kSecSource] = 1;
    f.single = true;
    f.module = std::string(part);
  } else {
    return std::nullopt;
  }
  return f;
}

// In single mode the file name decides and the module's selected mark is ignored; otherwise the
// marks decide. The pointers still belong to the project, so the result must not outlive a change
// to its module list.
std::vector<core::ModuleEntry*> CollectModules(const PrintFlags& flags) {
  core::CProject& p = core::GetProject();
  std::vector<core::ModuleEntry*> out;
  for (int i = 0; core::ModuleEntry* m = p.GetModule(i); ++i) {
    if (flags.single ? plat::EqualNoCase(m->fileName, flags.module) : m->selected != 0) out.push_back(m);
  }
  // Order by file name ignoring case, which puts the B files before F and F before P. Names that
  // compare equal keep the project's order.
  std::stable_sort(out.begin(), out.end(), [](const core::ModuleEntry* a, const core::ModuleEntry* b) {
    return strcasecmp(a->fileName.c_str(), b->fileName.c_str()) < 0;
  });
  return out;
}

std::vector<std::string> MetricsRows() {
  const core::PrintMetrics& m = core::PrintGetMetrics();
  const plat::PrintCaps& c = m.caps;
  const plat::PrintTextMetrics& t = m.tm;
  // The casts match the unsigned conversions %u and %X used in the formats.
  auto u = [](const char* fmt, int v) { return core::Format(fmt, static_cast<unsigned>(v)); };
  return {
      " Paper Size",
      "",
      u("      physical width / pixels        = %6u  PHYSICALWIDTH", c.physWidth),
      u("      physical height / pixels       = %6u  PHYSICALHEIGHT", c.physHeight),
      u("      physical offset X / pixels     = %6u  PHYSICALOFFSETX", c.physOffsetX),
      u("      physical offset Y / pixels     = %6u  PHYSICALOFFSETY", c.physOffsetY),
      "",
      u("      printable page width / mm      = %6u  HORZSIZE", c.horzSizeMm),
      u("      printable page height / mm     = %6u  VERTSIZE", c.vertSizeMm),
      "",
      u("      printable page width / pixels  = %6u  HORZRES", c.horzRes),
      u("      printable page height / pixels = %6u  VERTRES", c.vertRes),
      "",
      u("      horizontal pixels / inch       = %6u  LOGPIXELSX", c.logPixelsX),
      u("      vertical pixels / inch         = %6u  LOGPIXELSY", c.logPixelsY),
      "",
      " Paper Usage",
      "",
      u("      left margin / pixels           = %6u", m.leftMargin),
      u("      top margin / pixels            = %6u", m.topMargin),
      u("      footer margin / pixels         = %6u", m.footerLine),
      "",
      u("      line width / pixels            = %6u", m.lineWidth),
      u("      line height / pixels           = %6u", m.lineHeight),
      "",
      u("      characters per line            = %6u", m.charsPerLine),
      u("      lines per page                 = %6u", m.linesPerPage),
      "",
      " Text Metrics",
      "",
      core::Format("      font name                      =   %s", core::PrintGetFontText().c_str()),
      u("      font height                    = %6u", t.height),
      u("      font internal leading          = %6u", t.internalLeading),
      u("      font ascent                    = %6u", t.ascent),
      u("      font descent                   = %6u", t.descent),
      u("      font external leading          = %6u", t.externalLeading),
      u("      font average char width        = %6u", t.aveCharWidth),
      u("      font max char width            = %6u", t.maxCharWidth),
      u("      font overhang                  = %6u", t.overhang),
      u("      font weight                    = %6u", t.weight),
      u("      font pitch and family          = %6Xh", t.pitchAndFamily),
  };
}

void PrintProjectTree() {
  core::PrintSetTitle(FirstLine(core::ResText(129, "ZVK Project")));
  PrintLines(ProjectTreeModel::PrintLines(core::GetProject()));
}

void PrintAllocListSection() {
  if (editors::CAllocList* list = editors::GetAllocList(&core::GetProject())) {
    PrintTextSection(editors::PrintAllocList(*list));
  } else {
    // No list in the project still prints the section, with its titles and an empty list.
    PrintTextSection(editors::PrintAllocList(editors::CAllocList()));
  }
}

void PrintStringsSection() {
  core::CProject& p = core::GetProject();
  // The file the strings editor writes: FILE with the template's ".txt".
  std::string file;
  // The group depends on the target: for QXWX it is "QXWX_DRV_STRINGS".
  const std::string key = p.GetString(p.GetTarget() + "_DRV_STRINGS", "FILE");
  std::string data, unreadable;
  // Three outcomes: a file that was read supplies the data, a missing file or unusable name prints
  // as an empty list, and a read error leaves the data empty but keeps its reason for the page.
  if (editors::StringsFilePath(p.GetFolder(), key, file) == editors::StringsNameStatus::kOk) {
    // file-io: PrintStringsSection
    plat::FileContent c = plat::ReadFileContent(file);
    if (c.data) data = std::move(*c.data);
    else if (!c.Missing()) unreadable = editors::CannotBeReadText(file, c.err);
  }
  editors::PrintText text = editors::PrintStrings(data, p.IsStringsOem());
  // A strings file that cannot be read is named where its strings would be.
  if (!unreadable.empty()) text.lines.insert(text.lines.begin(), unreadable);
  PrintTextSection(text);
}

void PrintDriverConfiguration() {
  core::PrintSetTitle(FirstLine(core::ResText(135, "Driver Configuration")));
  PrintLines(make::DriverConfigurationLines(core::GetProject()));
}

void PrintIOConfiguration() {
  core::PrintSetTitle(FirstLine(core::ResText(134, "IO Configuration")));
  PrintLines(make::IOConfigurationLines(core::GetProject()));
}

// Takes over the device and returns 1 if the job cannot be started, 0 once it has ended. The
// return value says nothing about single sections, which report their trouble on the page itself.
int PrintProjectJob(const PrintFlags& flags, std::unique_ptr<plat::PrintDevice> dc) {
  if (!core::PrintStartJob(std::move(dc))) return 1;
  core::CProject& p = core::GetProject();
  if (On(flags, kSecTitle)) PrintTitlePage();
  if (On(flags, kSecDoc)) PrintDocumentation();
  if (On(flags, kSecCtrl)) Framed([] { core::PrintControllerSettings(); });
  if (On(flags, kSecTree)) Framed([] { PrintProjectTree(); });
  if (On(flags, kSecIo)) {
    Framed([&] {
      // This target has its own configuration printout; without the callback its page stays empty.
      if (plat::EqualNoCase(p.GetTarget(), "QXWX")) {
        if (Printout().printQjvConfig) Printout().printQjvConfig(p.GetFileName());
      } else {
        PrintIOConfiguration();
      }
    });
  }
  if (On(flags, kSecDrivers)) Framed([] { PrintDriverConfiguration(); });
  if (On(flags, kSecAlloc)) Framed([] { PrintAllocListSection(); });
  if (On(flags, kSecStrings)) Framed([] { PrintStringsSection(); });
  // One call serves all three sections, because PrintModules groups its output by module, not by
  // section.
  if (On(flags, kSecProps) || On(flags, kSecSource) || On(flags, kSecLog)) PrintModules(flags);
  if (On(flags, kSecXref)) {
    Framed([] {
      if (Printout().printCrossReference) Printout().printCrossReference();
    });
  }
  if (On(flags, kSecMetric)) {
    core::PrintClearHeaders();
    core::PrintSetTitle("Print Metrics");
    core::PrintStartPage();
    PrintLines(MetricsRows());
    core::PrintEndPage();
  }
  core::PrintEndJob();
  return 0;
}

// Keeps a reference, so the project must outlive the model. Without a strings file the strings
// section starts switched off, whatever the project has stored.
ProjectPrintModel::ProjectPrintModel(core::CProject& project) : project_(project) {
  flags_ = LoadPrintFlags(project);
  hasStrings_ = !project.GetStringsFile().empty();
  if (!hasStrings_) flags_.on[kSecStrings] = 0;
}

// Leaves the metrics flag as it was loaded, since it is not part of the normal choice.
void ProjectPrintModel::SelectAll() {
  for (int s = 0; s < kSecCount; ++s)
    if (s != kSecMetric) flags_.on[static_cast<std::size_t>(s)] = 1;
  // Overrides the loop, which has just switched strings on even for a project without a strings
  // file.
  flags_.on[kSecStrings] = hasStrings_ ? 1 : 0;
}

void ProjectPrintModel::DeselectAll() {
  for (int s = 0; s < kSecCount; ++s)
    if (s != kSecMetric) flags_.on[static_cast<std::size_t>(s)] = 0;
}

// May run twice. The first time a cross reference is wanted it starts a make and returns kWait;
// the callback goes along to report the end. On the next call madeOnce_ is set, so the make is
// skipped and the list is built from its results. A make that cannot be started drops the cross
// reference but lets the other sections print.
ProjectPrintModel::Ok ProjectPrintModel::OnOK(std::function<void()> onMakeDone) {
  making_ = false;
  // Saved before a failed make or build clears the cross reference flag, so the user's own choice
  // is what the project remembers.
  SavePrintFlags(project_, flags_);
  if (flags_.on[kSecXref] && !madeOnce_) {
    if (Printout().startMake && Printout().startMake(std::move(onMakeDone))) {
      madeOnce_ = true;
      making_ = true;
      return Ok::kWait;
    }
    core::App().messageBox(core::ResText(5421, "ERROR: Started Project Make failed immediately.\r\n"),
                           core::kMbOk | core::kMbIconStop);
    flags_.on[kSecXref] = 0;
  }
  if (flags_.on[kSecXref])
    flags_.on[kSecXref] = Printout().buildCrossReference && Printout().buildCrossReference() ? 1 : 0;
  // If nothing is left to print, for example when only the cross reference was chosen and it
  // failed, the result is kCancel and no empty job is started.
  for (int v : flags_.on)
    if (v) return Ok::kAccept;
  return Ok::kCancel;
}

}  // namespace ws
