/*
 * Holds the state and rules behind the project dialogs: reads the projects into filtered, sorted
 * lists, checks names and types, and carries out the explorer's actions. ProjectList builds its
 * entries from the projects folder, and the models choose from it by row; a row number holds only
 * until the list is sorted, filled or shortened. Before the explorer renames, copies or deletes
 * the open project, the host has to close it, and if the host refuses, the project is left as it
 * is. Filter and sort state comes from g_states, one slot per kind of dialog.
 */
#include "project_dialogs_model.h"

#include <algorithm>
#include <set>

#include "core/projects.h"
#include "core/runtime.h"
#include "core/services.h"
#include "core/write_failure.h"
#include "wsframe/ids.h"
#include "wsframe/message_box.h"
#include "plat/files.h"
#include "plat/resources.h"
#include "plat/text.h"
#include "wsframe/ws_strings.h"

namespace ws {

namespace {

// Indexed by ProjectListOwner through RememberedProjectListState; a further owner needs a further
// slot.
ProjectListState g_states[3];

int Box(unsigned id, unsigned flags) { return DoMessageBox(Str(id), flags); }
void Refuse(unsigned id) { Box(id, plat::MB_OK | plat::MB_ICONEXCLAMATION); }

// Counts bytes. A text within the limit is returned unchanged.
std::string Cut(std::string s, std::size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

int CompareNoCase(const std::string& a, const std::string& b) { return plat::CompareAnsiNoCase(a, b); }

}  // namespace

// The sorted column clicked again turns the direction, another one starts ascending: from column 0
// ascending, clicks on 2, 2, 0 give 2 ascending, 2 descending, 0 ascending.
void ProjectListState::Click(int c) {
  if (c == column) {
    ascending = !ascending;
  } else {
    column = c;
    ascending = true;
  }
}

ProjectListState& RememberedProjectListState(ProjectListOwner owner) { return g_states[static_cast<int>(owner)]; }

void ForgetProjectListStates() {
  for (auto& s : g_states) s = ProjectListState{};
}

// The order matters to the combos: FilterEntries puts word i at position i + 1, behind the entry
// for all, and ProjectSettingsModel::Load puts it at position i.
const std::vector<std::string>& ControllerTypeWords() {
  static const std::vector<std::string> words = {"QXW2", "QXW", "QXWX", "TQ0Y", "TQ1Y", "TQ2Y"};
  return words;
}

std::vector<std::string> ProjectList::FilterEntries() const {
  std::vector<std::string> out{Str(str::kFilterAll)};
  for (const auto& w : ControllerTypeWords()) out.push_back(core::GetControllerTypeName(w));
  return out;
}

// A remembered filter that fits no entry counts as 0, all types. Six words make seven entries, so
// 0 to 6 are valid, and 7 or -1 gives 0.
int ProjectList::FilterIndex() const {
  const int n = static_cast<int>(ControllerTypeWords().size()) + 1;
  return state_.filter >= 0 && state_.filter < n ? state_.filter : 0;
}

void ProjectList::SetFilter(int index) {
  state_.filter = index;
  Fill();
}

ProjectListEntry ReadProjectListEntry(const std::string& name) {
  ProjectListEntry e{Cut(name, kMaxProjectComment), {}, {}, {}};
  // A file that cannot be read gives defaults to the profile reads: the row says why instead.
  // file-io: ReadProjectListEntry
  const std::string why = core::ProjectFileFault(core::GetProjectFilePath(name));
  if (!why.empty()) e.problem = core::Format("Project.ZQ4 cannot be read: %s", why.c_str());
  // file-io: ReadProjectListEntry
  e.type = Cut(core::GetProjectTarget(name), kMaxProjectComment);
  // file-io: ReadProjectListEntry
  e.comment = Cut(core::GetProjectComment(name), kMaxProjectComment);
  return e;
}

void ProjectList::Fill() {
  entries_.clear();
  const int filter = FilterIndex();
  // The filter compares shown type names, not type words: filter 2 stands for "QXW", and a project
  // passes when its type has the same name as that word, without regard to case.
  const std::string filterText = filter ? FilterEntries()[static_cast<std::size_t>(filter)] : std::string();
  std::set<std::string> listed;
  for (const std::string& folder : plat::ListDir(core::GetProjectsDir(), "*", true)) {
    const std::string f = plat::NameFromDisk(folder);
    // An old folder named in the code page and its UTF-8 twin give one name: listed once.
    if (!core::ProjectExists(f) || !listed.insert(f).second) continue;
    // The entry is read before the filter is applied, because the project's type is known only
    // from this reading.
    ProjectListEntry e = ReadProjectListEntry(f);
    if (filter && !plat::EqualNoCase(core::GetControllerTypeName(e.type), filterText)) continue;
    entries_.push_back(std::move(e));
  }
  Sort();
}

void ProjectList::SortBy(int column) {
  state_.Click(column);
  Sort();
}

void ProjectList::Sort() {
  // Comments are sorted without the problem text and types by their stored word, although
  // DisplayText adds to the one and translates the other.
  auto key = [this](const ProjectListEntry& e) -> const std::string& {
    switch (state_.column) {
      case 1:
        return e.comment;
      case 2:
        return e.type;
      default:
        return e.name;
    }
  };
  // Equal keys keep their previous order. Both comparisons are strict, as std::stable_sort
  // requires; reversing a "less" with a plain negation would make equal entries compare true.
  std::stable_sort(entries_.begin(), entries_.end(), [&](const ProjectListEntry& a, const ProjectListEntry& b) {
    int c = CompareNoCase(key(a), key(b));
    return state_.ascending ? c < 0 : c > 0;
  });
}

// at() throws for a row outside the list. A problem stands in brackets behind the comment, or
// alone if there is none: "Pump" becomes "Pump (Project.ZQ4 cannot be read: ...)".
std::string ProjectList::DisplayText(std::size_t row, int column) const {
  const ProjectListEntry& e = entries_.at(row);
  switch (column) {
    case 0:
      return e.name;
    case 1:
      if (e.problem.empty()) return e.comment;
      return e.comment.empty() ? "(" + e.problem + ")" : e.comment + " (" + e.problem + ")";
    default:
      return core::GetControllerTypeName(e.type);
  }
}

// Names are compared exactly, letter case included; -1 means that the name is not listed.
int ProjectList::Find(const std::string& name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == name) return static_cast<int>(i);
  return -1;
}

// The entry goes to the end unsorted, so the existing row numbers stay valid and the returned one
// is the new row's. It moves to its sorted place at the next Sort.
std::size_t ProjectList::Add(ProjectListEntry e) {
  entries_.push_back(std::move(e));
  return entries_.size() - 1;
}

// The rows behind the removed one move up by one. A row outside the list is ignored.
void ProjectList::Remove(std::size_t row) {
  if (row < entries_.size()) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(row));
}

// Answers 1 for a usable name, 0 for a refused one and -1 for the name of another existing
// project, where the caller chooses between a question and a refusal. kept is the project's own
// name and does not count as another: with kept "PUMP", the name "pump" gives 1. With refuseBlank
// false, a name with spaces goes on to the other checks.
int CheckNewProjectName(const std::string& name, const std::string& kept, bool refuseBlank) {
  if (name.empty()) {
    Refuse(str::kEnterProjectName);
    return 0;
  }
  if (refuseBlank && name.find(' ') != std::string::npos) {
    Refuse(str::kProjectNameSpaces);
    return 0;
  }
  // The name becomes a folder of the projects folder: nothing that leaves it.
  if (!core::CheckProjectName(name)) return 0;
  if (core::ProjectExists(name) && !plat::EqualNoCase(name, kept)) return -1;
  return 1;
}

ProjectNewModel::ProjectNewModel() : list_(RememberedProjectListState(ProjectListOwner::New)) {}

void ProjectNewModel::SetName(const std::string& name) { name_ = Cut(name, kMaxProjectName); }

// A row outside the list leaves the name as it is.
void ProjectNewModel::SelectEntry(std::size_t row) {
  if (row < list_.Size()) SetName(list_.Entries()[row].name);
}

bool ProjectNewModel::Accept() {
  int r = CheckNewProjectName(name_, keptName, true);
  // 0 and 1 are final; only -1, an existing project, goes on. A Yes to the question merely accepts
  // the name, as nothing is replaced in this method.
  if (r >= 0) return r == 1;
  if (replaceAllowed) return Box(str::kProjectReplace, plat::MB_YESNO | plat::MB_ICONQUESTION) == plat::IDYES;
  Refuse(str::kProjectExists);
  return false;
}

ProjectOpenModel::ProjectOpenModel() : list_(RememberedProjectListState(ProjectListOwner::Open)) {}

void ProjectOpenModel::SetName(const std::string& name) { name_ = Cut(name, kMaxProjectName); }

void ProjectOpenModel::SelectEntry(std::size_t row) {
  if (row < list_.Size()) SetName(list_.Entries()[row].name);
}

// Proposes the top row of the filled and sorted list; with an empty list the name stays unchanged.
void ProjectOpenModel::Fill() {
  list_.Fill();
  SelectEntry(0);
}

bool ProjectOpenModel::Accept() {
  // A project file that is no file (a folder) is not passed by as missing: the opening says why.
  if (core::ProjectFileThere(name_)) return true;
  Refuse(str::kProjectNotFound);
  return false;
}

// Resets the type list and its index, so a model can be loaded again. The type is matched to the
// first word equal to it without regard to case.
void ProjectSettingsModel::Load(const std::string& name, const std::string& kept, const std::string& comment,
                                const std::string& type, const std::string& createdText) {
  SetName(name);
  keptName = kept;
  SetComment(comment);
  created = createdText;
  typeWord_ = type;
  types_.clear();
  typeIndex_ = -1;
  const auto& words = ControllerTypeWords();
  for (std::size_t i = 0; i < words.size(); ++i) {
    types_.push_back(core::GetControllerTypeName(words[i]));
    if (typeIndex_ < 0 && plat::EqualNoCase(words[i], type)) typeIndex_ = static_cast<int>(i);
  }
  // An unknown type gets an entry of its own, so that it is shown and survives an OK: "ABC"
  // becomes entry 6 behind the six known ones, and Accept, finding no word for it, keeps it as the
  // type word.
  if (typeIndex_ < 0) {
    types_.push_back(type);
    typeIndex_ = static_cast<int>(types_.size()) - 1;
  }
}

void ProjectSettingsModel::SetTypeIndex(int index) {
  // Other indexes are ignored, such as the -1 a combo reports when nothing is chosen.
  if (index >= 0 && index < static_cast<int>(types_.size())) typeIndex_ = index;
}

void ProjectSettingsModel::SetName(const std::string& name) { name_ = Cut(name, kMaxProjectName); }
void ProjectSettingsModel::SetComment(const std::string& comment) { comment_ = Cut(comment, kMaxProjectComment); }

void ProjectSettingsModel::ChooseName(ProjectHost& host) {
  ProjectNewModel dlg;
  dlg.caption = Str(str::kRenameProject);
  dlg.SetName(name_);
  // With keptName passed on, the project's present name is not taken for that of another project.
  // A cancelled dialog leaves name_ alone.
  dlg.keptName = keptName;
  if (host.RunNewDialog(dlg)) SetName(dlg.Name());
}

bool ProjectSettingsModel::Accept() {
  if (name_.empty()) {
    Refuse(str::kEnterProjectName);
    return false;
  }
  const std::string selected =
      typeIndex_ >= 0 && typeIndex_ < static_cast<int>(types_.size()) ? types_[static_cast<std::size_t>(typeIndex_)]
                                                                        : std::string();
  // The combo holds shown names, but the type is handed on as a word, so the choice is translated
  // back. A text that is no word's name stands for itself.
  typeWord_ = selected;
  for (const auto& w : ControllerTypeWords())
    if (core::GetControllerTypeName(w) == selected) typeWord_ = w;
  // Unlike in the New dialog, a name with spaces may pass here, and the name of another project is
  // refused without an offer to replace it.
  int r = CheckNewProjectName(name_, keptName, false);
  if (r >= 0) return r == 1;
  Refuse(str::kProjectExists);
  return false;
}

ProjectExplorerModel::ProjectExplorerModel(ProjectHost& host)
    : host_(host), list_(RememberedProjectListState(ProjectListOwner::Explorer)) {}

void ProjectExplorerModel::Fill() {
  list_.Fill();
  selection_.clear();
}

// Rows outside the list are dropped, so the rows kept can be used as indexes into the entries.
void ProjectExplorerModel::Select(std::set<std::size_t> rows) {
  selection_.clear();
  for (std::size_t r : rows)
    if (r < list_.Size()) selection_.insert(r);
}

// An empty name from the host means that no project is open. The comparison respects letter case.
bool ProjectExplorerModel::IsOpen(const std::string& name) const {
  const std::string open = host_.OpenProjectName();
  return !open.empty() && open == name;
}

ProjectListEntry ProjectExplorerModel::EntryOf(const std::string& name) const { return ReadProjectListEntry(name); }

void ProjectExplorerModel::New() {
  const std::string before = host_.OpenProjectName();
  host_.NewProject();
  // Success is read from the open project's name: if it is empty or the same as before, no row is
  // added.
  const std::string after = host_.OpenProjectName();
  if (after.empty() || after == before) return;
  selection_ = {list_.Add(EntryOf(after))};
  focusList = true;
}

bool ProjectExplorerModel::Open() {
  if (!CanOpen()) return false;
  // The set is ordered, so begin() is the topmost selected row; at least one row must be selected
  // here.
  const std::string name = list_.Entries()[*selection_.begin()].name;
  // The present project has to be closed first. If that fails, false tells the dialog to stay
  // open.
  if (!host_.CloseProject()) return false;
  host_.OpenProject(name);
  return true;
}

void ProjectExplorerModel::Delete() {
  // Rows in list order; removing one moves the rows after it up.
  std::vector<std::string> names;
  // With rows 1 and 3 selected, the old row 3 is row 2 once row 1 is gone. Names stay right, so
  // each is looked up again before its row is removed.
  for (std::size_t r : selection_) names.push_back(list_.Entries()[r].name);
  for (const std::string& name : names) {
    const std::string q = core::Format(Str(str::kDeleteProject).c_str(), name.c_str());
    // Each project is asked about separately. A No, a refused close or a failed deletion skips
    // only this project and leaves its row in the list.
    if (DoMessageBox(q, plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES) continue;
    if (IsOpen(name) && !host_.CloseProject()) continue;
    if (!core::DeleteProject(name)) continue;
    int row = list_.Find(name);
    if (row >= 0) list_.Remove(static_cast<std::size_t>(row));
  }
  selection_.clear();
}

void ProjectExplorerModel::Copy() {
  if (!CanCopy()) return;
  // A copy, not a reference: Add below can move the entries in memory, while the source's name is
  // still needed at the end.
  const ProjectListEntry source = list_.Entries()[*selection_.begin()];
  ProjectNewModel dlg;
  dlg.caption = Str(str::kCopyProject);
  dlg.SetName(source.name);
  dlg.replaceAllowed = false;
  if (!host_.RunNewDialog(dlg)) return;
  const bool wasOpen = IsOpen(source.name);
  // Nothing has been copied yet, so a refused close simply ends the action.
  if (wasOpen && !host_.CloseProject()) return;
  const bool ok = core::CopyProject(source.name, dlg.Name());
  if (ok) {
    std::string comment = core::Format(Str(str::kCopyOf).c_str(), source.comment.c_str());
    selection_ = {list_.Add({dlg.Name(), source.type, Cut(comment, kMaxProjectComment), {}})};
    focusList = true;
  }
  // If the source was open, the copy is opened in its place; after a failed copying the source is
  // opened again.
  if (wasOpen) host_.OpenProject(ok ? dlg.Name() : source.name);
}

void ProjectExplorerModel::Settings() {
  if (!CanSettings()) return;
  const std::size_t row = *selection_.begin();
  const ProjectListEntry entry = list_.Entries()[row];
  ProjectSettingsModel dlg;
  // file-io: ProjectExplorerModel::Settings
  dlg.Load(entry.name, entry.name, entry.comment, entry.type, core::GetProjectCreated(entry.name));
  if (!host_.RunSettingsDialog(dlg)) return;
  const bool wasOpen = IsOpen(entry.name);
  if (wasOpen && !host_.CloseProject()) return;
  const std::string newName = dlg.Name();
  // An unchanged name skips the renaming. Otherwise it must succeed before anything is written,
  // because comment and type go to the project under its new name. If it fails, both stay
  // unwritten and a project that was open is opened again under its old name.
  if (plat::EqualNoCase(newName, entry.name) || core::RenameProject(entry.name, newName)) {
    // An unchanged name in other letter case is still the old folder.
    const std::string stored = plat::EqualNoCase(newName, entry.name) ? entry.name : newName;
    {
      // A project file that takes neither says so once; the list shows what the file holds.
      core::WriteFailureScope oneReport;
      core::SetProjectComment(stored, dlg.Comment());
      core::SetProjectTarget(stored, dlg.TypeWord());
    }
    // The entry is replaced in its place without sorting, so the selection still points at it.
    list_.At(row) = ReadProjectListEntry(stored);
    if (wasOpen) host_.OpenProject(stored);
  } else if (wasOpen) {
    host_.OpenProject(entry.name);
  }
}

// Cuts first and then folds one character at a time, which keeps the length. Rename thus does not
// depend on what the editor let through.
std::string ProjectExplorerModel::LabelEditText(const std::string& typed) {
  std::string s = Cut(typed, kMaxProjectName);
  for (char& c : s) c = plat::FoldCase(c);
  return s;
}

void ProjectExplorerModel::Rename(std::size_t row, const std::string& text) {
  if (row >= list_.Size()) return;
  const std::string newName = LabelEditText(text);
  const std::string oldName = list_.Entries()[row].name;
  // Tested first, so that an edit that changed at most the letter case ends silently instead of
  // meeting its own project in the ProjectExists check below.
  if (plat::EqualNoCase(newName, oldName)) return;
  if (newName.empty()) {
    Refuse(str::kEnterProjectName);
    return;
  }
  if (core::ProjectExists(newName)) {
    Refuse(str::kProjectExists);
    return;
  }
  if (!core::CheckProjectName(newName)) return;
  // The name has passed its checks before the open project is closed, so a refused name does not
  // close it.
  const bool wasOpen = IsOpen(oldName);
  if (wasOpen && !host_.CloseProject()) return;
  const bool ok = core::RenameProject(oldName, newName);
  // The row keeps its place although the list may now be out of order, so row numbers held in the
  // selection stay right.
  if (ok) list_.At(row).name = newName;
  // A project that was open is opened again in either case, under the name it now has.
  if (wasOpen) host_.OpenProject(ok ? newName : oldName);
}

}  // namespace ws
