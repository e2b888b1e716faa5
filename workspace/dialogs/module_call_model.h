// The Module Call dialog and the module Parameters page without their windows: the module a
// number and type name, the descriptions of its parameter file, and the composed call text.
#pragma once
#include <array>
#include <functional>
#include <string>

#include "core/file_guard.h"
#include "core/module_params.h"
#include "core/project.h"

namespace ws {

// The version of a CMP or CFM a call means: 9 down to 1, the first linked one, else the
// highest there is; null when none exists.
core::ModuleEntry* PickModuleVersion(const core::CProject& p, int kind, int number);

struct ModuleCallRows {
  std::array<std::string, core::kParamCount> inputs;   // operand texts of FU32..FU38
  std::array<std::string, core::kParamCount> outputs;
};
// The statement-list lines (each ending in CR LF) of a call in the display notation.
std::string ComposeModuleCall(int notation, int kind, int number, const core::ModuleParams& descriptions,
                              const ModuleCallRows& operands);

class ModuleCallModel {
 public:
  // The path of a module's parameter file and the language word of the descriptions.
  ModuleCallModel(const core::CProject& project, int notation, std::string word);

  // The Select Module choice: type and number from it, its descriptions shown.
  void Choose(core::ModuleEntry* module);
  // The number edit and the type combo (0 CFM, 1 CMP); each change looks for the module.
  void SetNumberText(const std::string& text);
  void SetTypeIndex(int index);
  const std::string& NumberText() const { return numberText_; }
  int TypeIndex() const { return typeIndex_; }
  core::ModuleEntry* Module() const { return module_; }
  const core::ModuleParams& Descriptions() const { return descriptions_; }

  ModuleCallRows operands;

  // OK: the number check, then the call text; false keeps the dialog.
  bool Accept();
  const std::string& CallText() const { return callText_; }

 private:
  void Search();
  void Show();

  const core::CProject& project_;
  int notation_;
  std::string word_;
  std::string numberText_ = "0";
  int typeIndex_ = 0;
  bool filling_ = false;
  core::ModuleEntry* module_ = nullptr;
  core::ModuleParams descriptions_;
  std::string callText_;
  std::string said_;  // the parameter file last said as not read whole
};

// The Parameters page of the module properties: the description and the fourteen cells.
class ModuleParamsPage {
 public:
  static constexpr std::size_t kMaxText = 31;
  // module null: the page shows nothing and writes nothing.
  ModuleParamsPage(const core::CProject& project, const core::ModuleEntry* module, std::string word);

  std::string description;
  core::ModuleParams cells;  // info unused: the description above is the page's
  // A cell edit takes at most kMaxText characters, as its edit is limited.
  void SetCell(int list, int row, const std::string& text);
  const std::string& Cell(int list, int row) const;
  // "FU32" in the display notation: the function-unit prefix and the number.
  static std::string OperandName(int notation, int row);

  // Leaving the page: the description must fit its edit.
  bool Leave();
  // OK of the sheet: writes the file (or deletes it when all is empty); a failure is said. A file
  // that was there but could not be read is replaced only after asking.
  bool Apply();

 private:
  const core::CProject& project_;
  const core::ModuleEntry* module_;
  std::string word_;
  core::FileGuard file_;
};

}  // namespace ws
