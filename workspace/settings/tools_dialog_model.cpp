/*
 * Keeps the tool list of the Extras menu and the fields of one tool in memory, apart from any
 * window, and carries changes to the stored entries. ToolsModel::Fill loads the entries in stored
 * order and selects the first; Add, Properties and Rename save an entry at once, and Remove
 * deletes it at once. Moves made by Up and Down stay in memory until Close writes the order, so
 * the caller must call Close after the dialog ends.
 */
#include "tools_dialog_model.h"

#include "core/runtime.h"
#include "core/services.h"
#include "wsframe/message_box.h"
#include "plat/resources.h"
#include "plat/text.h"

namespace ws {

namespace {

constexpr char kMenuTitle[] = "Please enter a menu title.";

}  // namespace

void ExternalToolModel::SetWait(bool on) {
  wait = on;
  if (!on) reload = false;
}

void ExternalToolModel::Load(const core::ToolEntry& e) {
  title = e.caption;
  program = e.program;
  parameters = e.parameters;
  wait = e.flags & core::kToolWait;
  releasePorts = e.flags & core::kToolCloseOnline;
  reload = e.flags & core::kToolReopenProject;
  languageOnly = !e.language.empty();
}

bool ExternalToolModel::Accept() {
  // The fields are public and may have been set without SetWait, so reload is dropped here again
  // before anything is stored.
  if (!wait) reload = false;
  if (title.empty()) {
    DoMessageBox(kMenuTitle, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

void ExternalToolModel::Store(core::ToolEntry& e, const std::string& currentLanguage) const {
  e.caption = title;
  e.program = program;
  e.parameters = parameters;
  // The flags are built anew from the three boxes. With wait and reload ticked the result is
  // kToolWait | kToolReopenProject; with reload alone it is 0.
  e.flags = (wait ? core::kToolWait : 0u) | (releasePorts ? core::kToolCloseOnline : 0u) |
            (wait && reload ? core::kToolReopenProject : 0u);
  e.language = languageOnly ? currentLanguage : std::string();
}

ToolsModel::ToolsModel(std::string currentLanguage) : language_(std::move(currentLanguage)) {}

void ToolsModel::Fill() {
  tools_.clear();
  for (int n : core::GetToolOrder())
    if (auto t = core::LoadTool(n)) tools_.push_back(std::move(t));
  selected_ = tools_.empty() ? -1 : 0;
}

bool ToolsModel::BoundElsewhere(std::size_t row) const {
  const std::string& l = tools_.at(row)->language;
  return !l.empty() && !plat::EqualNoCase(l, language_);
}

std::string ToolsModel::DisplayText(std::size_t row) const {
  const core::ToolEntry& t = *tools_.at(row);
  if (!BoundElsewhere(row)) return t.caption;
  return core::Format("%s [%s]", t.caption.c_str(), t.language.c_str());
}

void ToolsModel::Select(int row) { selected_ = row >= 0 && row < static_cast<int>(tools_.size()) ? row : -1; }

void ToolsModel::Add() {
  ExternalToolModel dlg;
  if (!runToolDialog || !runToolDialog(dlg)) return;
  auto e = std::make_unique<core::ToolEntry>();
  dlg.Store(*e, language_);
  e->number = -1;
  core::SaveTool(*e);
  tools_.push_back(std::move(e));
  selected_ = static_cast<int>(tools_.size()) - 1;
}

void ToolsModel::Remove() {
  if (!CanRemove()) return;
  if (DoMessageBox("Do you really want to delete the tool?", plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
    return;
  const auto at = tools_.begin() + selected_;
  // DeleteTool needs the number that the entry still holds, so it runs before the erase ends the
  // entry.
  core::DeleteTool((*at)->number);
  tools_.erase(at);
  // The tool that moves up takes the selection. Removing row 1 of 3 keeps 1; removing row 2 of 3
  // leaves size 2 and selects 1; removing the only one gives Select(-1), so nothing is selected.
  Select(selected_ < static_cast<int>(tools_.size()) ? selected_ : selected_ - 1);
}

void ToolsModel::Up() {
  if (!CanMove() || selected_ == 0) return;
  std::swap(tools_[static_cast<std::size_t>(selected_)], tools_[static_cast<std::size_t>(selected_ - 1)]);
  --selected_;
}

void ToolsModel::Down() {
  if (!CanMove() || selected_ + 1 >= static_cast<int>(tools_.size())) return;
  std::swap(tools_[static_cast<std::size_t>(selected_)], tools_[static_cast<std::size_t>(selected_ + 1)]);
  ++selected_;
}

void ToolsModel::Properties() {
  if (!CanEdit()) return;
  core::ToolEntry& e = *tools_[static_cast<std::size_t>(selected_)];
  ExternalToolModel dlg;
  dlg.Load(e);
  if (!runToolDialog || !runToolDialog(dlg)) return;
  dlg.Store(e, language_);
  core::SaveTool(e);
}

bool ToolsModel::Rename(std::size_t row, const std::string& text) {
  // A tool bound to another language shows its caption with the language added, so its label text
  // must not become the caption.
  if (row >= tools_.size() || BoundElsewhere(row)) return false;
  core::ToolEntry& e = *tools_[row];
  if (text == e.caption) return true;
  if (text.empty()) {
    DoMessageBox(kMenuTitle, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
  }
  e.caption = text;
  core::SaveTool(e);
  return true;
}

void ToolsModel::Install(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // The dot must come after the last slash: in "dir.dmk/file" it belongs to the folder, so the
  // file has no extension.
  const bool dmk = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                   plat::EqualNoCase(path.substr(dot), ".dmk");
  if (!dmk) {
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    DoMessageBox(core::Format("Skipping '%s'.\n\nNot an ZVK driver script (*.dmk)", file.c_str()),
                 plat::MB_OK | plat::MB_ICONSTOP);
    return;
  }
  // Without a type: only the script's files and its tools are installed.
  if (core::ConfirmDriverScriptTools(path)) core::InstallDriverScript(path, {});
  Fill();
}

std::unique_ptr<core::ToolEntry> ToolsModel::TakeForExecute() const {
  if (!CanEdit()) return nullptr;
  // A copy, so the entry outlives the model and later edits of the list.
  return std::make_unique<core::ToolEntry>(*tools_[static_cast<std::size_t>(selected_)]);
}

void ToolsModel::Close() const {
  std::vector<int> order;
  for (const auto& t : tools_) order.push_back(t->number);
  core::SetToolOrder(order);
}

}  // namespace ws
