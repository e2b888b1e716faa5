// The project printout: which sections print (the PRINT section of the project file, or one part
// by name), the job over the page engine in its fixed order, and the Print Project dialog's model.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editors/stl_notation.h"
#include "plat/print_device.h"

namespace core {
class CProject;
struct ModuleEntry;
}  // namespace core

namespace ws {

enum PrintSection : int {
  kSecTitle, kSecDoc, kSecCtrl, kSecTree, kSecIo, kSecDrivers, kSecAlloc, kSecStrings,
  kSecProps, kSecSource, kSecLog, kSecXref, kSecMetric, kSecCount
};

// Key of the PRINT section, check box of the dialog (none for the metrics page), its text and
// the value when the key is missing.
struct PrintCheck {
  const char* key;
  int id;
  const char* text;
  int def;
};
const PrintCheck& PrintCheckOf(int section);

struct PrintFlags {
  std::array<int, kSecCount> on{};
  bool single = false;  // one module by file name
  std::string module;
};

// The module file name form: CZ0, P/B/F, V at the seventh place and .AWL or .KOP, any case.
bool IsModuleFileName(std::string_view name);
PrintFlags LoadPrintFlags(const core::CProject& project);
// The twelve keys with a check box.
void SavePrintFlags(core::CProject& project, const PrintFlags& flags);

// What the printout needs of its neighbours; the sections without a provider print nothing.
struct PrintoutServices {
  std::function<std::string()> fuPrefix;       // default "FU"
  std::function<editors::StlOptions()> stlOptions;
  std::function<bool()> buildCrossReference;   // default: the make's cross reference
  std::function<void()> printCrossReference;
  std::function<void(const std::string& path)> printLadderProgram;
  std::function<void(const std::string& projectFile)> printQjvConfig;
  // Starts a make that calls done when it ends; false when it does not start.
  std::function<bool(std::function<void()> done)> startMake;
  // A printer named on the command line ("" when none).
  std::string commandLinePrinter;
};
PrintoutServices& Printout();

// The flags for a part name; nullopt when nothing is to print.
std::optional<PrintFlags> FlagsForPart(std::string_view part);

// The module sections' modules, sorted by file name.
std::vector<core::ModuleEntry*> CollectModules(const PrintFlags& flags);
// The rows of the metrics page for the running job.
std::vector<std::string> MetricsRows();

// The printouts of the sections, into the page the job has started.
void PrintProjectTree();
void PrintAllocListSection();
void PrintStringsSection();
void PrintDriverConfiguration();
void PrintIOConfiguration();

// The job on the printer: 0 after a job, 1 when it did not start.
int PrintProjectJob(const PrintFlags& flags, std::unique_ptr<plat::PrintDevice> dc);

// The Print Project dialog's state: the twelve values, the make it may start, and OK.
class ProjectPrintModel {
 public:
  explicit ProjectPrintModel(core::CProject& project);
  const PrintFlags& Flags() const { return flags_; }
  int Value(int section) const { return flags_.on[static_cast<std::size_t>(section)]; }
  void SetValue(int section, int v) { flags_.on[static_cast<std::size_t>(section)] = v ? 1 : 0; }
  bool StringsEnabled() const { return hasStrings_; }
  // OK and the check boxes are disabled while the make runs.
  bool Waiting() const { return making_; }
  void SelectAll();
  void DeselectAll();
  enum class Ok { kWait, kAccept, kCancel };
  // onMakeDone: what the make's end calls (OK again).
  Ok OnOK(std::function<void()> onMakeDone);

 private:
  core::CProject& project_;
  PrintFlags flags_;
  bool hasStrings_ = false;
  bool making_ = false;
  bool madeOnce_ = false;
};

}  // namespace ws
