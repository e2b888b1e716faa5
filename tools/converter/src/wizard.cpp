/*
 * Holds the logic behind the wizard's pages: a folder tree that is read from disk level by level,
 * and a picker that lists old projects and converts the selected ones. The tree gives a folder one
 * placeholder child until Expand replaces it with the real subfolders, and it keeps the choice as
 * a path string. The picker works in order: FillProjectList settles the folder and fills the
 * lines, Selection turns row numbers back into names and comments, and Finish runs one conversion
 * for each.
 */
#include "converter/wizard.h"

#include <algorithm>
#include <cstdlib>

#include <plat/files.h>

#include "converter/oldformat.h"
#include "core/services.h"
#include "plat/text.h"

namespace migrel {

namespace {

// The parent owns the returned item once it is in children; the pointer back to the parent owns
// nothing.
std::unique_ptr<FolderItem> Placeholder(FolderItem* parent) {
  auto p = std::make_unique<FolderItem>();
  p->placeholder = true;
  p->parent = parent;
  return p;
}

}  // namespace

std::vector<std::string> SubFolders(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& n : plat::ListDir(path, "*", true))
    if (n != "." && n != ".." && plat::DirExists(plat::JoinPath(path, n))) out.push_back(n);
  return out;
}

std::vector<std::string> FolderTree::SystemRoots() {
  std::vector<std::string> roots{"/"};
  if (const char* home = std::getenv("HOME"); home && *home && std::string(home) != "/" && plat::DirExists(home))
    roots.emplace_back(home);
  return roots;
}

// Destroys the items of an earlier build, so pointers to them must not be used afterwards. A
// root's label is its full path, on which PathOf relies.
void FolderTree::Build(const std::vector<std::string>& roots) {
  roots_.clear();
  chosen_.clear();
  for (const std::string& r : roots) {
    auto item = std::make_unique<FolderItem>();
    item->label = r;
    item->image = kImageFixed;
    item->isRoot = true;
    if (!SubFolders(r).empty()) item->children.push_back(Placeholder(item.get()));
    roots_.push_back(std::move(item));
  }
  if (!roots_.empty()) {
    Select(roots_.front().get());
    Expand(roots_.front().get());
  }
}

std::string FolderTree::PathOf(const FolderItem* item) const {
  if (!item) return {};
  if (item->isRoot || !item->parent) return item->label;
  // Climbs to the root and joins the labels on the way back: the child "home" of the root "/"
  // gives "/home".
  return plat::JoinPath(PathOf(item->parent), item->label);
}

bool FolderTree::Expand(FolderItem* item) {
  if (!item || item->placeholder) return false;
  const std::string path = PathOf(item);
  // The disk is read again on each call. If no subfolder is found, the existing children stay
  // untouched and the result is false.
  const auto subs = SubFolders(path);
  if (subs.empty()) return false;
  item->children.clear();
  for (const std::string& s : subs) {
    auto child = std::make_unique<FolderItem>();
    child->label = s;
    child->image = kImageClosed;
    child->parent = item;
    // Looks one level further down, but only to learn whether the child can be opened; its real
    // children are read when it is expanded itself.
    if (!SubFolders(plat::JoinPath(path, s)).empty()) child->children.push_back(Placeholder(child.get()));
    item->children.push_back(std::move(child));
  }
  return true;
}

void FolderTree::Collapse(FolderItem* item) {
  if (!item || item->placeholder) return;
  item->children.clear();
  // A root gets its placeholder without a look at the disk, so it can be opened again even if it
  // has no subfolders at the moment.
  if (item->isRoot || !SubFolders(PathOf(item)).empty()) item->children.push_back(Placeholder(item));
}

void FolderTree::Select(const FolderItem* item) {
  // The path is stored in place of the pointer because Collapse and Expand destroy items; the
  // choice outlives them.
  if (item && !item->placeholder) chosen_ = PathOf(item);
}

// chosen goes in as the folder the user picked and comes out as the folder whose list was read,
// which is the one to hand to Finish. Returns the number of lines.
int ProjectPicker::FillProjectList(std::string& chosen) {
  lines_.clear();
  if (chosen.size() > 1 && (chosen.back() == '\\' || chosen.back() == '/')) chosen.pop_back();
  const std::string local = plat::StoredToLocalPath(chosen);
  // A file that is there but cannot be read is no missing one: it is said (once), and the folder
  // it lies in stays the chosen one.
  auto read = [this](const std::string& dir, const char* name) -> OldFile {
    // A folder this system cannot name (a drive prefix) holds nothing.
    if (dir.empty()) return {};
    OldFile f = ReadOldFile(dir, name);
    if (!f.why.empty()) Say(f.path, f.why + ": the projects it lists are not shown");
    return f;
  };
  const OldFile konfig = read(local, "konfig.xkj");
  if (konfig.data) {
    // A konfig.xkj with too few records leaves chosen as it is; the step up to the parent is for
    // folders that have neither file.
    if (auto folder = ParseKonfigFolder(*konfig.data)) chosen = *folder;
  } else if (konfig.path.empty() && read(local, "xkjproj.zvk").path.empty()) {
    const std::size_t cut = chosen.find_last_of("/\\");
    // With neither file present, the picked folder is taken for a single project and its parent is
    // tried: "/old/DEMO" becomes "/old", and "/old" becomes "/", where the separator itself is
    // kept.
    if (cut != std::string::npos) chosen = cut == 0 ? chosen.substr(0, 1) : chosen.substr(0, cut);
  }
  const OldFile list = read(plat::StoredToLocalPath(chosen), "xkjproj.zvk");
  if (list.data) {
    for (const ProjectRecord& r : ParseProjectList(*list.data)) lines_.push_back(r.name + "\t" + r.comment);
    // With 123 bytes the remainder is 40: one whole record is listed and the cut one is only
    // reported.
    if (const std::size_t tail = list.data->size() % 83)
      Say(list.path, "it ends " + std::to_string(tail) + (tail == 1 ? " byte" : " bytes") +
                         " into a record of 83 bytes: the project of the cut record is not listed");
  }
  return static_cast<int>(lines_.size());
}

void ProjectPicker::Say(const std::string& path, const std::string& why) {
  // said_ lasts as long as the picker, so filling the list again does not repeat a message about
  // the same file and reason.
  if (!said_.insert(path + "\n" + why).second) return;
  core::App().messageBox("'" + plat::PathText(path) + "': " + why + ".", core::kMbOk | core::kMbIconExclamation);
}

std::vector<std::pair<std::string, std::string>> ProjectPicker::Selection(std::vector<int> rows) const {
  std::sort(rows.begin(), rows.end());
  // unique removes only neighbours that are equal, hence the sort before it. Rows 3, 1, 1 become
  // 1, 3, and no project is converted twice.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<std::pair<std::string, std::string>> out;
  for (int r : rows) {
    if (r < 0 || static_cast<std::size_t>(r) >= lines_.size()) continue;
    // Counts accepted rows, so rows outside the list do not use up the limit.
    if (out.size() == kMaxConversions) break;
    const std::string& line = lines_[static_cast<std::size_t>(r)];
    // Splits at the first tab, so later tabs stay part of the comment.
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) out.emplace_back(line, std::string());
    else out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return out;
}

std::vector<Result> ProjectPicker::Finish(const std::vector<int>& rows, const std::string& projectsDir,
                                          const std::string& chosen, const std::string& runtimeBase,
                                          const std::function<int(int)>& selectController) const {
  std::vector<Result> results;
  for (const auto& [name, comment] : Selection(rows)) {
    ConvertInput in;
    in.projectsDir = projectsDir;
    in.oldProjectsDir = chosen;
    in.name = name;
    in.comment = comment;
    in.runtimeBase = runtimeBase;
    in.selectController = selectController;
    // A failed conversion does not stop the ones after it; the results are in the order of the
    // sorted rows.
    results.push_back(ConvertProject(in));
  }
  return results;
}

}  // namespace migrel
