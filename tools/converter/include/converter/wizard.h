// The models behind the two wizard pages: the folder tree of the first, the project list and
// the conversions of the second. No widgets here; the views mirror these.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "converter/convert.h"

namespace migrel {

enum FolderImage : int { kImageFixed = 0, kImageRemovable = 1, kImageCdRom = 2, kImageClosed = 3, kImageOpen = 4 };

struct FolderItem {
  std::string label;       // a root's full path, else the folder's name
  int image = kImageClosed;
  bool placeholder = false;  // the empty child that makes an item expandable
  bool isRoot = false;
  FolderItem* parent = nullptr;
  std::vector<std::unique_ptr<FolderItem>> children;
};

class FolderTree {
 public:
  // One root item per root folder; the first is selected and expanded.
  void Build(const std::vector<std::string>& roots);
  const std::vector<std::unique_ptr<FolderItem>>& Roots() const { return roots_; }
  // Replaces the placeholder with one child per subfolder; false (nothing changes) when the
  // item holds no subfolder.
  bool Expand(FolderItem* item);
  // Removes the children and puts a placeholder back (for a root always, else when it has subfolders).
  void Collapse(FolderItem* item);
  void Select(const FolderItem* item);
  std::string PathOf(const FolderItem* item) const;
  const std::string& Chosen() const { return chosen_; }
  bool CanGoNext() const { return !chosen_.empty(); }
  // The roots of this system: the file system root and the home folder.
  static std::vector<std::string> SystemRoots();

 private:
  std::vector<std::unique_ptr<FolderItem>> roots_;
  std::string chosen_;
};

// Subfolder names of a folder (no "." or ".."), sorted.
std::vector<std::string> SubFolders(const std::string& path);

class ProjectPicker {
 public:
  static constexpr std::size_t kMaxConversions = 100;
  // Empties the list, adjusts the chosen folder (konfig.xkj names the projects folder; without
  // it and without xkjproj.zvk the parent is taken) and lists "name\tcomment" of xkjproj.zvk.
  int FillProjectList(std::string& chosen);
  const std::vector<std::string>& Lines() const { return lines_; }
  // Name and comment of at most 100 selected rows, in list order.
  std::vector<std::pair<std::string, std::string>> Selection(std::vector<int> rows) const;
  // Converts each selected project; the results in order.
  std::vector<Result> Finish(const std::vector<int>& rows, const std::string& projectsDir, const std::string& chosen,
                             const std::string& runtimeBase, const std::function<int(int)>& selectController) const;

 private:
  // A box naming a list file and why it was not read whole; each once for the picker.
  void Say(const std::string& path, const std::string& why);
  std::set<std::string> said_;
  std::vector<std::string> lines_;
};

}  // namespace migrel
