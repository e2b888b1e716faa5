/*
 * Keeps a project's list of IO entries and its list of drivers, with the option form of a single
 * driver, and carries changes such as Add and Delete straight into the project file. Load records
 * the state of the file in a guard, then fills entries_ and reports the lines it cannot accept, so
 * it has to run before the first change. The changing methods alter entries_ in memory and then
 * call Write, where the guard may ask before damaged content is replaced. A refused or failed
 * write leaves the change in entries_ and sets unsaved_.
 */
#include "make/config_lists.h"

#include <plat/resources.h>
#include <strings.h>

#include <algorithm>

#include "core/file_guard.h"
#include "core/project.h"
#include "core/write_failure.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "core/runtime.h"
#include "core/services.h"
#include "plat/text.h"

namespace make {
namespace {

// Without an installed message box the answer is IDOK, so questions count as agreed: an entry
// whose collision stays unsolved is then dropped in Load.
int Box(const std::string& text, unsigned flags) {
  return core::App().messageBox ? core::App().messageBox(text, flags) : plat::IDOK;
}

// The text found for the id serves as the format string, so a translation must take exactly one
// %s, as the English text does.
std::string Text(unsigned id, const char* english, const std::string& arg) {
  return core::Format(core::ResText(id, english).c_str(), arg.c_str());
}

// Removes the entries at the indices; the index to select afterwards: the last removed one, or
// the one before it when that is past the end; -1 when the list became empty.
template <class T>
int RemoveAt(std::vector<T>& list, std::vector<int> indices) {
  // Sorted and without duplicates, the indices can be erased from the highest down, so that an
  // erase never shifts an entry still to be removed.
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  int last = -1;
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    if (*it < 0 || *it >= static_cast<int>(list.size())) continue;
    list.erase(list.begin() + *it);
    // The first valid index met is the largest, so last stays there. Removing 1 and 3 from five
    // entries gives last = 3; three remain, and the result is min(3, 2) = 2. When no index was
    // valid, last is still -1 and so is the result.
    last = std::max(last, *it);
  }
  if (list.empty()) return -1;
  return std::min(last, static_cast<int>(list.size()) - 1);
}

// The lists are sections of the project file: a file that is there but cannot be read, holds no
// settings text or ends inside a line is said once when a list is read, and kept from the
// list's writes until the user agrees to replace it (its bytes then kept beside it).
void ReadProjectFile(core::FileGuard& guard, const std::string& path) {
  // A fresh guard drops what an earlier load noted, so that a repaired file is not held back for
  // its old fault.
  guard = core::FileGuard();
  const std::optional<std::string> bytes = guard.Read(path);
  if (!bytes) return;
  // A final lone CR also counts as cut short, since it may be the first half of a CR LF pair.
  if (!plat::IsProfileText(*bytes))
    guard.NotWhole("The file holds bytes that are no settings text; the list shown is empty");
  else if (!plat::EndsWithLineEnd(*bytes) || bytes->back() == '\r')
    guard.NotWhole("The file ends inside a line: it may have been cut short");
}

bool MayWrite(core::FileGuard& guard, const std::string& path) {
  if (guard.Path().empty()) return true;
  if (!guard.MayReplace(path, "the list shown")) return false;
  // Bytes that are no settings text were kept beside: the section starts a file anew.
  if (!guard.KeptAs().empty()) {
    // file-io: MayWrite
    const plat::FileContent now = plat::ReadFileContent(path);
    // The file is read again here because only content that is still no settings text may be
    // emptied; one that has become readable keeps its other sections. When emptying fails the list
    // is not written either.
    if (now.data && !plat::IsProfileText(*now.data) &&
        // file-io: MayWrite
        !core::WriteReported([&] { return plat::WriteFileAtomic(path, ""); }))
      return false;
  }
  return true;
}

// The sort order belongs to the process, not to a list object, so it outlives a reload and applies
// to every driver list.
int g_drvSortColumn = kDrvName;
bool g_drvSortAscending = true;

}  // namespace

// ---- IO configuration ----

bool IOConfigList::Load(IOEntryEditor& editor) {
  entries_.clear();
  unsaved_ = false;
  ReadProjectFile(guard_, project_.GetFileName());
  bool changed = false;
  const std::string section = project_.GetTarget() + "_IO";
  for (const auto& [key, v] : ReadIOEntryLines(project_)) {
    auto e = ParseIOEntry(v);
    if (!e) {
      // Named with its file and line; not shown, it stays in the section until the user agrees
      // to replace the section.
      const std::string text =
          core::Format("'%s' [%s] %s\n\n%s\n\nThe line is not shown. It stays in the file until you agree to "
                       "replace the section.",
                       plat::PathText(project_.GetFileName()).c_str(), section.c_str(), key.c_str(),
                       Text(8303, "Skipping '%s'\n\nInvalid format of IO entry.", v).c_str());
      if (Box(text, plat::MB_ICONSTOP | plat::MB_OKCANCEL) != plat::IDOK) return false;
      // Noting the line in the guard is what makes a later Write ask first, because rewriting the
      // section would lose a line that entries_ does not hold.
      guard_.SectionNotWhole(section, key + "=" + v + " (invalid format of IO entry)", false);
      continue;
    }
    if (!e->def) {
      // The line that names it and why it is unknown: no such definition, or one not read.
      Box(Text(8304, "'%s'\n\nUnknown IO Module.", e->module) + "\n\n'" + plat::PathText(project_.GetFileName()) +
              "' [" + section + "] " + key + "=" + v + "\n" +
              core::IOModuleDefinitionMissingReason(e->module, project_.GetTarget()),
          plat::MB_ICONINFORMATION);
      // An unknown module skips the collision loop and stays in the list, so the next write keeps
      // its line.
      entries_.push_back(*e);
      continue;
    }
    bool keep = true;
    // The entry is tested only against the lines accepted before it, so of two that collide the
    // later one has to give way. Each OK in the editor leads to a new test, as the new values may
    // collide with another entry.
    while (auto c = FindIOCollision(*e, entries_)) {
      Box(c->message, plat::MB_ICONSTOP);
      if (editor.Edit(*e, c->focus)) {
        changed = true;
        continue;
      }
      if (Box(Text(8305, "Module  '%s'  will be deleted!", v), plat::MB_ICONINFORMATION | plat::MB_OKCANCEL) !=
          plat::IDOK)
        return false;
      changed = true;
      keep = false;
      break;
    }
    if (keep) entries_.push_back(*e);
  }
  // Written once after the whole section was read, and only after a correction or deletion, so
  // that just opening the list leaves the file alone.
  if (changed) Write();
  return true;
}

// Repeats the editor until the entry collides with nothing, or returns false when the user
// cancels. skip is the entry's own index, without which an edited entry would collide with its
// stored self; a new entry passes -1. On cancel e may hold changed values, so callers pass a copy
// and not the list's element.
bool IOConfigList::Settle(IOConfigEntry& e, IOEntryEditor& editor, int skip) {
  while (auto c = FindIOCollision(e, entries_, skip)) {
    Box(c->message, plat::MB_ICONSTOP);
    if (!editor.Edit(e, c->focus)) return false;
  }
  return true;
}

int IOConfigList::Add(IOEntryEditor& editor, int before) {
  if (core::GetIOModuleDefinitionCount() == 0) {
    Box(core::ResText(8306, "No IO cards installed!"), plat::MB_ICONSTOP);
    return -1;
  }
  IOConfigEntry e;
  if (!editor.Edit(e, focus) || !Settle(e, editor, -1)) return -1;
  // A negative position or one past the end appends.
  const int at = before < 0 || before > static_cast<int>(entries_.size()) ? static_cast<int>(entries_.size()) : before;
  entries_.insert(entries_.begin() + at, e);
  Write();
  // The index comes back even when the write was refused, because the entry is in the list all the
  // same; unsaved_ tells the difference.
  return at;
}

bool IOConfigList::Edit(int index, IOEntryEditor& editor) {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return false;
  // The list keeps the stored values until an OK without collision.
  IOConfigEntry e = entries_[static_cast<std::size_t>(index)];
  if (!editor.Edit(e, focus) || !Settle(e, editor, index)) return false;
  entries_[static_cast<std::size_t>(index)] = e;
  Write();
  return true;
}

int IOConfigList::Delete(std::vector<int> indices) {
  const int select = RemoveAt(entries_, std::move(indices));
  Write();
  return select;
}

std::string IOConfigList::Copy(std::vector<int> indices) {
  // Sorting makes the copied text follow the list and not the order of selection.
  std::sort(indices.begin(), indices.end());
  std::string text;
  for (int i : indices)
    if (i >= 0 && i < static_cast<int>(entries_.size()))
      text += FormatIOEntry(entries_[static_cast<std::size_t>(i)]) + "\r\n";
  copyBuffer_ = text;
  return text;
}

// Pasting is possible only while the clipboard still holds exactly what Copy produced. Once it
// differs the buffer is forgotten, and only another Copy enables pasting again.
bool IOConfigList::CanPaste(const std::string& clipboard) {
  if (copyBuffer_.empty()) return false;
  if (clipboard != copyBuffer_) {
    copyBuffer_.clear();
    return false;
  }
  return true;
}

// Takes its lines from copyBuffer_, not from the clipboard, so CanPaste has to be asked first.
// Returns the number of entries inserted.
int IOConfigList::Paste(IOEntryEditor& editor, int before) {
  int at = before < 0 || before > static_cast<int>(entries_.size()) ? static_cast<int>(entries_.size()) : before;
  int pasted = 0;
  std::vector<std::string> lines;
  std::size_t start = 0;
  const std::string& buf = copyBuffer_;
  while (start < buf.size()) {
    std::size_t end = buf.find_first_of("\r\n", start);
    if (end == std::string::npos) end = buf.size();
    lines.push_back(buf.substr(start, end - start));
    // CR LF counts as one line end, a single CR or LF as one too. For "AB\r\nC" the first end is 2
    // and start becomes 4; the second end is 5, the size, and start becomes 6, which ends the
    // loop.
    start = end + (buf.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  for (const std::string& line : lines) {
    // Empty and overlong lines are passed over without a message.
    if (line.empty() || line.size() >= 255) continue;
    auto e = ParseIOEntry(line);
    if (!e) {
      Box(Text(8303, "Skipping '%s'\n\nInvalid format of IO entry.", line), plat::MB_ICONSTOP);
      continue;
    }
    // An unknown module is announced and inserted unchecked. A cancelled collision ends the paste:
    // the remaining lines are dropped, while those already inserted stay and are written below.
    if (!e->def)
      Box(Text(8304, "'%s'\n\nUnknown IO Module.", e->module) + "\n\n" +
              core::IOModuleDefinitionMissingReason(e->module, project_.GetTarget()),
          plat::MB_ICONINFORMATION);
    else if (!Settle(*e, editor, -1))
      break;
    // Advancing the position keeps the pasted entries in their copied order.
    entries_.insert(entries_.begin() + at++, *e);
    ++pasted;
  }
  Write();
  return pasted;
}

bool IOConfigList::Write() {
  // The guard is asked first, and a refusal there skips the write altogether. Only a write that
  // succeeded is reported to the guard.
  unsaved_ = !MayWrite(guard_, project_.GetFileName()) || !WriteIOEntries(project_, entries_);
  if (!unsaved_) guard_.Written();
  return !unsaved_;
}

// ---- drivers ----

int DriverConfigList::SortColumn() { return g_drvSortColumn; }
bool DriverConfigList::SortAscending() { return g_drvSortAscending; }

void DriverConfigList::Load() {
  entries_.clear();
  unsaved_ = false;
  ReadProjectFile(guard_, project_.GetFileName());
  const std::string section = project_.GetTarget() + "_DRV";
  const auto lines = project_.GetSectionValues(section);
  for (const std::string& name : ReadProjectDrivers(project_)) {
    DriverListEntry e = MakeDriverListEntry(name);
    if (!e.installed) {
      // The line that names it and why it is unknown.
      std::string line;
      // The names come without their keys, so the line to quote is found by its value; the first
      // match is taken.
      for (const auto& [key, value] : lines)
        if (value == name) {
          line = key + "=" + value;
          break;
        }
      const std::string script = core::GetDriverScriptPath(name, project_.GetTarget());
      const std::string why =
          script.empty()
              ? std::string("It is no name of a driver script.")
              : core::Format("No driver script %s is installed.", plat::PathText(script).c_str());
      Box(Text(8401, "'%s'\n\nUnknown Driver.", name) + "\n\n'" + plat::PathText(project_.GetFileName()) + "' [" +
              section + "] " + line + "\n" + why,
          plat::MB_ICONINFORMATION);
    }
    entries_.push_back(std::move(e));
  }
  // The list reads past a gap in the numbering: what stands behind it is shown and kept.
  if (const std::string gap = DriverListGapNote(project_); !gap.empty())
    Box("'" + plat::PathText(project_.GetFileName()) + "'\n\n" + gap + ".\nThe next change of the list stores them "
        "without the gap.",
        plat::MB_ICONINFORMATION);
  // Sorting changes only the list in memory; the file keeps its order until the next Write.
  Sort();
}

// The same column again reverses the direction, another column starts ascending.
void DriverConfigList::SortBy(int column) {
  if (column == g_drvSortColumn)
    g_drvSortAscending = !g_drvSortAscending;
  else {
    g_drvSortColumn = column;
    g_drvSortAscending = true;
  }
  Sort();
}

void SortDrivers(std::vector<DriverListEntry>& entries, int column, bool ascending) {
  auto key = [column](const DriverListEntry& e) -> const std::string& {
    return column == kDrvUses ? e.uses : column == kDrvDescription ? e.description : e.name;
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const DriverListEntry& a, const DriverListEntry& b) {
    // The difference of two comparisons gives -1, 0 or 1 without the overflow a subtraction could
    // have: 3 against 7 gives 0 - 1 = -1. Descending order reverses the test and not the sorted
    // result, so equal entries keep their relative order either way.
    const int c = column == kDrvNumber ? (a.number > b.number) - (a.number < b.number)
                                       : strcasecmp(key(a).c_str(), key(b).c_str());
    return ascending ? c < 0 : c > 0;
  });
}

void DriverConfigList::Sort() { SortDrivers(entries_, g_drvSortColumn, g_drvSortAscending); }

int DriverConfigList::Add(DriverDialogs& dialogs) {
  if (core::GetDriverScriptCount() == 0) {
    Box(core::ResText(8402, "No drivers installed!"), plat::MB_ICONSTOP);
    return -1;
  }
  const core::DriverScript* d = dialogs.Select();
  if (!d) return -1;
  // Driver numbers must be unique in the list, so a duplicate is refused before any options are
  // asked for.
  if (DriverNumberTaken(entries_, d->driverNo)) {
    Box(Text(8403, "'%s'\n\nDriver with same number already exists.", d->name), plat::MB_ICONSTOP);
    return -1;
  }
  // A driver without a first option goes in without a dialog; otherwise cancelling the options
  // cancels the whole addition.
  if (core::LoadDriverOption(d->name, project_.GetTarget(), 0) && !dialogs.Options(d->name)) return -1;
  entries_.push_back(MakeDriverListEntry(d->name));
  const std::string added = d->name;
  Sort();
  Write();
  // Sort may have moved the new entry, so its index is looked up by name.
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == added) return static_cast<int>(i);
  return -1;
}

void DriverConfigList::Properties(int index, DriverDialogs& dialogs) {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return;
  const DriverListEntry& e = entries_[static_cast<std::size_t>(index)];
  if (e.installed)
    dialogs.Options(e.name);
  else
    dialogs.Settings(e);
}

int DriverConfigList::Delete(std::vector<int> indices) {
  const int select = RemoveAt(entries_, std::move(indices));
  Write();
  return select;
}

bool DriverConfigList::Write() {
  std::vector<std::string> names;
  // The names are stored in the order shown, so the sorting in force at the time of a write
  // decides the order in the file.
  for (const DriverListEntry& e : entries_) names.push_back(e.name);
  unsaved_ = !MayWrite(guard_, project_.GetFileName()) || !WriteProjectDrivers(project_, names);
  if (!unsaved_) guard_.Written();
  return !unsaved_;
}

// options_ is loaded from the members project_ and driver_, so the class has to declare both ahead
// of it.
DriverOptionsForm::DriverOptionsForm(core::CProject& project, std::string driver)
    : project_(project), driver_(std::move(driver)), options_(LoadProjectDriverOptions(project_, driver_)) {
  // The TCP/IP driver's address where the project leaves it open (none stored, or 0.0.0.0): the
  // address the link of the preferences reaches the controller at, so that the controller keeps
  // answering there after the download.
  const core::DriverScript* script = core::FindDriverScript(driver_);
  if (!script || script->driverNo != kTcpIpDriverNo || !core::App().linkSettings) return;
  const core::LinkSettings link = core::App().linkSettings();
  if (link.method != 1 || link.address.empty() || link.address == "0.0.0.0") return;
  const std::string section = project_.GetTarget() + "_DRV_" + driver_;
  for (core::DriverOption& o : options_) {
    if (strcasecmp(o.key.c_str(), "IP") != 0) continue;
    // The project's stored text decides, not o.value. The address is only proposed in the form and
    // reaches the project through Ok.
    const std::string stored = project_.GetString(section, o.key, "");
    if (stored.empty() || stored == "0.0.0.0") o.value = link.address;
  }
}

void DriverOptionsForm::Defaults() {
  // Changes the form alone; nothing is stored before Ok.
  for (core::DriverOption& o : options_) o.value = o.defaultValue;
}

// Returns -1 when everything was stored, the index of the refused option so that its field can be
// corrected, or kKeepOpen when saving failed.
int DriverOptionsForm::Ok(const std::vector<std::string>& texts) {
  for (std::size_t i = 0; i < options_.size(); ++i) {
    core::DriverOption& o = options_[i];
    // Options of these two kinds, and those without a text, keep the value they have.
    if (o.type == core::kOptStatic || o.type == core::kOptPlain || i >= texts.size()) continue;
    // The check works on a copy, and what it leaves in v is the value taken over.
    std::string v = texts[i];
    if (auto refusal = ValidateDriverOption(o, v)) {
      Box(*refusal, plat::MB_ICONEXCLAMATION);
      // Options before the refused one already hold their new texts, but nothing has been written
      // to the project.
      o.value.clear();
      return static_cast<int>(i);
    }
    o.value = v;
  }
  if (plat::EqualNoCase(driver_, "STRINGS")) {
    const core::AppServices& a = core::App();
    // The documents are saved before they are closed and before the options are written; a failed
    // save leaves them open and the project unchanged.
    if (a.saveStringsDocuments && !a.saveStringsDocuments()) return kKeepOpen;
    if (a.closeStringsDocuments) a.closeStringsDocuments();
  }
  return WriteDriverOptions(project_, driver_, options_) ? -1 : kKeepOpen;
}

}  // namespace make
