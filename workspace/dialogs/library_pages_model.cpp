/*
 * Keeps the rows of a library page and carries out sorting, installing, deinstalling and
 * extracting without any window of its own. Fill() loads the definitions of the chosen controller
 * type through the core functions, copies them into rows_ and sorts them; a successful install or
 * deinstall runs it again. Type, folder and sort order live in one static Memory per page kind, so
 * they outlast the model object and are shared by models of the same kind. The owner sets openFile
 * and saveFile: without them Install() and Extract() return without asking for a file.
 */
#include "library_pages_model.h"

#include <algorithm>

#include "core/services.h"
#include "plat/files.h"
#include "plat/resources.h"
#include "plat/text.h"

namespace ws {
namespace {

constexpr unsigned kQuestion = plat::MB_ICONQUESTION;

int Box(const std::string& text, unsigned flags) { return core::App().messageBox(text, flags); }

std::string Fmt(unsigned id, const char* english, const std::string& arg) {
  return core::Format(core::ResText(id, english).c_str(), arg.c_str());
}

// The text after the last dot of the file name, without the dot: "a.b.iod" gives "iod". A name
// without a dot gives an empty string, which then fails the extension checks.
std::string Extension(const std::string& path) {
  const std::string base = plat::BaseName(path);
  const std::size_t dot = base.rfind('.');
  return dot == std::string::npos ? std::string() : base.substr(dot + 1);
}

// The file name up to its last dot. Without a dot rfind() returns npos and substr() keeps the
// whole name.
std::string Stem(const std::string& path) {
  const std::string base = plat::BaseName(path);
  return base.substr(0, base.rfind('.'));
}

// The texts and message numbers in which the two page kinds differ, so that Install() and
// Extract() can share their file handling.
struct PageText {
  const char* filter;
  const char* ext;
  unsigned notOursId;
  const char* notOurs;
  unsigned extractExtId;
};
const PageText& Texts(LibraryPageModel::Kind k) {
  static const PageText drivers{"ZVK Driver Scripts (*.dmk)|*.dmk||", "dmk", 8210,
                                "Skipping '%s'.\n\nNot an ZVK driver script (*.dmk)", 8208};
  static const PageText io{"IO Scripts (*.iod)|*.iod||", "iod", 8104, "Skipping '%s'.\n\nNot an IO Script (*.iod)", 8103};
  return k == LibraryPageModel::kDrivers ? drivers : io;
}

}  // namespace

std::string SwitchPositionsText(const core::IOModuleDef& def, std::size_t maxChars) {
  // Collects the occupied positions in rising order, so that neighbours in the vector with a
  // difference of 1 form a run.
  std::vector<int> on;
  for (int p = 0; p < 256; ++p)
    if (def.switchTable[static_cast<std::size_t>(p)] != 0) on.push_back(p);
  std::string text;
  // Each pass takes one run from i to j. Positions 0, 1, 2, 3, 5, 6 and 10 give "0-3, 5+6, A", as
  // the numbers are written in hexadecimal.
  for (std::size_t i = 0; i < on.size();) {
    std::size_t j = i;
    while (j + 1 < on.size() && on[j + 1] == on[j] + 1) ++j;
    std::string item = core::Format("%X", on[i]);
    if (j == i + 1) item += core::Format("+%X", on[j]);
    else if (j > i + 1) item += core::Format("-%X", on[j]);
    if (!text.empty()) item = ", " + item;
    // The length is tested with the separator included and before appending, so the text ends
    // after a whole item and is not cut inside one.
    if (text.size() + item.size() > maxChars) break;
    text += item;
    i = j + 1;
  }
  return text;
}

// Each set is created on first use and stays until the program ends, so the returned reference can
// be held while the page is changed.
LibraryPageModel::Memory& LibraryPageModel::Remembered(Kind kind) {
  static Memory drivers = [] {
    Memory m;
    m.lastFolder = "A:\\ZVK";
    return m;
  }();
  static Memory io = [] {
    Memory m;
    m.lastFolder = "A:\\ZVK\\";
    return m;
  }();
  return kind == kDrivers ? drivers : io;
}

LibraryPageModel::LibraryPageModel(Kind kind) : kind_(kind) {}

// The loaded definitions belong to core and not to this object, so they are released explicitly,
// for this page's kind alone.
LibraryPageModel::~LibraryPageModel() {
  if (kind_ == kDrivers) core::FreeDriverScripts();
  else core::FreeIOModuleDefinitions();
}

bool LibraryPageModel::IsQjv() const { return kind_ == kIoModules && plat::EqualNoCase(Type(), "QXWX"); }

void LibraryPageModel::Open() {
  Memory& m = Remembered(kind_);
  if (std::none_of(core::kControllerTypes.begin(), core::kControllerTypes.end(),
                   [&](const char* t) { return m.type == t; }))
    m.type = "QXW2";
  Fill();
}

std::vector<std::string> LibraryPageModel::TypeNames() const {
  std::vector<std::string> names;
  for (const char* t : core::kControllerTypes) names.push_back(core::GetControllerTypeName(t));
  return names;
}

// Falls back to the first entry when the type is not listed, so the combo box gets a valid index.
int LibraryPageModel::TypeIndex() const {
  for (std::size_t i = 0; i < core::kControllerTypes.size(); ++i)
    if (Type() == core::kControllerTypes[i]) return static_cast<int>(i);
  return 0;
}

// Translates the display name back to the type word, ignoring case. A name that matches no type
// leaves the remembered type as it was, and the list is loaded again for that one.
void LibraryPageModel::ChooseType(const std::string& displayName) {
  if (kind_ == kDrivers) core::FreeDriverScripts();
  else core::FreeIOModuleDefinitions();
  rows_.clear();
  selected_ = -1;
  for (const char* t : core::kControllerTypes)
    if (plat::EqualNoCase(core::GetControllerTypeName(t), displayName)) Remembered(kind_).type = t;
  Fill();
}

std::vector<std::string> LibraryPageModel::Columns() const {
  if (kind_ == kDrivers) return {"Name", "Number", "Uses", "Description"};
  return {"IO Module", "File", "In", "Out", "IW", "OW", "Switch"};
}

std::vector<int> LibraryPageModel::ColumnWidths() const {
  if (kind_ == kDrivers) return {120, 50, 50, 170};
  return {150, 100, 35, 35, 35, 35, 50};
}

std::string LibraryPageModel::NoteText() {
  return core::ResText(2033, "The installation or deinstallation of IO modules is not supported for QXW-QJV controllers.");
}

// Rebuilds rows_ from scratch and drops the selection, since old row numbers mean nothing in the
// new list. The core list is freed before it is loaded for the current type.
void LibraryPageModel::Fill() {
  rows_.clear();
  selected_ = -1;
  if (kind_ == kDrivers) {
    core::FreeDriverScripts();
    core::LoadDriverScripts(Type());
    for (int i = 0; i < core::GetDriverScriptCount(); ++i) {
      const core::DriverScript* d = core::GetDriverScript(i);
      Entry e;
      e.name = d->name;
      e.description = d->description;
      const bool numbered = d->driverNo >= 0;
      e.cells = {numbered ? d->name : "[ " + d->name + " ]", numbered ? core::Format("%d", d->driverNo) : "",
                 d->usedDriver, d->description};
      // One sort key per column, with 0 for the text columns. A driver without a number shows an
      // empty cell but keeps its negative key, so it comes before the numbered ones in ascending
      // order.
      e.numbers = {0, d->driverNo, 0, 0};
      rows_.push_back(std::move(e));
    }
    listShown_ = true;
  } else {
    core::FreeIOModuleDefinitions();
    if (IsQjv()) {
      // This type has no list to show: the list gives way to the note and all three buttons are
      // disabled. Switching to another type sets these flags again at the end of Fill().
      installEnabled_ = itemButtons_ = false;
      listShown_ = listEnabled_ = false;
      return;
    }
    core::LoadIOModuleDefinitions(Type());
    for (int i = 0; i < core::GetIOModuleDefinitionCount(); ++i) {
      const core::IOModuleDef* d = core::GetIOModuleDefinition(i);
      Entry e;
      e.name = d->name;
      e.description = d->description;
      // A size of -1 becomes an empty cell, while 0 is shown as "0".
      auto bytes = [](int n) { return n == -1 ? std::string() : core::Format("%u", static_cast<unsigned>(n)); };
      e.cells = {d->description,
                 d->name,
                 core::Format("%u", static_cast<unsigned>(d->inputs)),
                 core::Format("%u", static_cast<unsigned>(d->outputs)),
                 bytes(d->iwSize),
                 bytes(d->owSize),
                 SwitchPositionsText(*d)};
      e.numbers = {0, 0, d->inputs, d->outputs, d->iwSize, d->owSize, 0};
      rows_.push_back(std::move(e));
    }
    listShown_ = true;
    installEnabled_ = true;
  }
  itemButtons_ = true;
  listEnabled_ = !rows_.empty();
  Sort();
}

void LibraryPageModel::Sort() {
  const Memory& m = Remembered(kind_);
  const int col = m.sortColumn;
  const bool numeric = kind_ == kDrivers ? col == 1 : (col >= 2 && col <= 5);
  // Driver names are compared without the "[ ]" that the cell adds to unnumbered ones, so "[ Abc
  // ]" sorts under A and not under the bracket.
  auto key = [&](const Entry& e) { return kind_ == kDrivers && col == 0 ? e.name : e.cells[static_cast<std::size_t>(col)]; };
  std::stable_sort(rows_.begin(), rows_.end(), [&](const Entry& a, const Entry& b) {
    int c;
    if (numeric) {
      const long x = a.numbers[static_cast<std::size_t>(col)], y = b.numbers[static_cast<std::size_t>(col)];
      c = x < y ? -1 : x > y ? 1 : 0;
    } else {
      c = plat::FoldedName(key(a)).compare(plat::FoldedName(key(b)));
    }
    // Descending order turns the comparison round instead of reversing the list. Equal rows
    // compare false both ways, as a strict ordering must, and the stable sort keeps their
    // sequence.
    return m.ascending ? c < 0 : c > 0;
  });
}

// A click on the current sort column reverses the order; another column starts ascending. The
// range check protects Sort(), which uses the remembered column as an index into cells and
// numbers.
void LibraryPageModel::SortBy(int column) {
  if (kind_ == kIoModules && column == 6) {
    Box(core::ResText(8114, "Sorry, this column cannot be sorted..."), core::kMbOk | core::kMbIconInformation);
    return;
  }
  if (column < 0 || column >= static_cast<int>(Columns().size())) return;
  Memory& m = Remembered(kind_);
  if (m.sortColumn == column) {
    m.ascending = !m.ascending;
  } else {
    m.sortColumn = column;
    m.ascending = true;
  }
  // The row number changes with sorting, so the selection is remembered by name and looked up
  // again afterwards.
  const std::string selectedName = selected_ >= 0 ? rows_[static_cast<std::size_t>(selected_)].name : std::string();
  Sort();
  selected_ = -1;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (!selectedName.empty() && rows_[i].name == selectedName) selected_ = static_cast<int>(i);
}

// Any row outside the list becomes -1, so the other methods can use selected_ as an index after
// testing for a negative value alone.
void LibraryPageModel::Select(int row) { selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1; }

void LibraryPageModel::InsertKey() { Install(); }

void LibraryPageModel::DeleteKey() {
  if (selected_ >= 0) Deinstall();
}

void LibraryPageModel::Install() {
  if (IsQjv()) {
    Box(core::ResText(4093, NoteText()), core::kMbOk);
    listEnabled_ = false;
    return;
  }
  const PageText& t = Texts(kind_);
  Memory& m = Remembered(kind_);
  if (!openFile) return;
  const std::optional<std::string> path = openFile({t.filter, t.ext, m.lastFolder, ""});
  if (!path) return;
  // The folder is remembered before the extension is checked, so the next dialog starts there even
  // when this file is refused.
  m.lastFolder = plat::DirName(*path);
  if (!plat::EqualNoCase(Extension(*path), t.ext)) {
    Box(Fmt(t.notOursId, t.notOurs, plat::PathText(plat::BaseName(*path))), core::kMbOk | core::kMbIconStop);
    return;
  }
  if (kind_ == kDrivers) {
    // Driver entries carry a name without extension, so the file's stem is compared; IO modules
    // below are compared by the whole file name. Both ignore case, and any answer but Yes ends the
    // installation.
    for (const Entry& e : rows_)
      if (plat::EqualNoCase(e.name, Stem(*path)) &&
          Box(Fmt(8212, "'%s'\n\nThis driver already exists.\nOverwrite?", e.name), core::kMbYesNo | kQuestion) !=
              core::kIdYes)
        return;
    // The tools are confirmed first, and just a confirmed script is installed. The list is loaded
    // again when the installation succeeds; otherwise rows and selection stay.
    if (core::ConfirmDriverScriptTools(*path) && core::InstallDriverScript(*path, Type())) Fill();
  } else {
    for (const Entry& e : rows_)
      if (plat::EqualNoCase(e.name, plat::BaseName(*path)) &&
          Box(Fmt(8105, "'%s'\n\nThe IO module already exists.\nOverwrite?", e.description),
              core::kMbYesNo | kQuestion) != core::kIdYes)
        return;
    if (core::InstallIOModuleDefinition(*path, Type())) Fill();
  }
}

void LibraryPageModel::Deinstall() {
  if (selected_ < 0 || !itemButtons_) return;
  // A copy, because Fill() clears rows_ and would leave a reference dangling.
  const Entry e = rows_[static_cast<std::size_t>(selected_)];
  if (kind_ == kDrivers) {
    if (Box(Fmt(8204, "'%s'\n\nDo you really want to delete this driver?", e.name), core::kMbYesNo | kQuestion) !=
        core::kIdYes)
      return;
    if (core::DeleteDriverScript(e.name, Type())) Fill();
  } else {
    if (Box(Fmt(8100, "'%s'\n\nDo you really want to delete the IO module?", e.description),
            core::kMbYesNo | kQuestion) != core::kIdYes)
      return;
    if (core::DeleteIOModuleDefinition(e.name, Type())) Fill();
  }
}

void LibraryPageModel::Extract() {
  if (selected_ < 0 || !itemButtons_ || !saveFile) return;
  const Entry& e = rows_[static_cast<std::size_t>(selected_)];
  const PageText& t = Texts(kind_);
  Memory& m = Remembered(kind_);
  const std::optional<std::string> path = saveFile({t.filter, t.ext, m.lastFolder, e.name});
  if (!path) return;
  m.lastFolder = plat::DirName(*path);
  // The user can type another name in the dialog but must keep the extension. Case does not
  // matter: "X.DMK" is accepted for "dmk".
  if (!plat::EqualNoCase(Extension(*path), t.ext)) {
    Box(Fmt(t.extractExtId, "Skipping '%s'.\n\nYou must not change the extension.", plat::PathText(plat::BaseName(*path))),
        core::kMbOk | core::kMbIconStop);
    return;
  }
  if (kind_ == kDrivers) core::ExportDriverScript(e.name, *path, Type());
  else core::ExportIOModuleDefinition(e.name, *path, Type());
}

}  // namespace ws
