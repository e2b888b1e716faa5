// The Tools and External Tool dialogs without their windows: the tool list in menu order over
// the program settings' tool sections, and the fields of one tool.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/tools.h"

namespace ws {

class ExternalToolModel {
 public:
  std::string title, program, parameters;
  bool wait = false, releasePorts = false, reload = false, languageOnly = false;

  // Reload Project follows Wait for Completion.
  bool ReloadEnabled() const { return wait; }
  void SetWait(bool on);
  void Load(const core::ToolEntry& e);
  // OK: false (after the message) while the title is empty.
  bool Accept();
  // The fields into the entry; the language is the current one when the box is ticked.
  void Store(core::ToolEntry& e, const std::string& currentLanguage) const;
};

class ToolsModel {
 public:
  // The dialogs the list opens; true for OK.
  std::function<bool(ExternalToolModel&)> runToolDialog;

  explicit ToolsModel(std::string currentLanguage);
  void Fill();
  std::size_t Size() const { return tools_.size(); }
  const core::ToolEntry& At(std::size_t row) const { return *tools_[row]; }
  // Its language is set and differs (without regard to case) from the current one.
  bool BoundElsewhere(std::size_t row) const;
  std::string DisplayText(std::size_t row) const;
  // The Extras menu holds 25 tools: only they have an icon.
  static bool HasIcon(std::size_t row) { return row < 25; }

  int Selected() const { return selected_; }
  void Select(int row);
  bool CanMove() const { return selected_ >= 0; }
  bool CanRemove() const { return selected_ >= 0; }
  bool CanEdit() const { return selected_ >= 0 && !BoundElsewhere(static_cast<std::size_t>(selected_)); }

  void Add();
  void Remove();
  void Up();
  void Down();
  void Properties();
  // The label edit's end: false when it is refused.
  bool Rename(std::size_t row, const std::string& text);
  // Install...: a driver script by its path; the list is filled again.
  void Install(const std::string& path);
  // Execute: the entry to run after the dialog closed (null when none may run).
  std::unique_ptr<core::ToolEntry> TakeForExecute() const;
  // However the dialog closes: the order of the list goes back to the settings.
  void Close() const;

 private:
  std::string language_;
  std::vector<std::unique_ptr<core::ToolEntry>> tools_;
  int selected_ = -1;
};

}  // namespace ws
