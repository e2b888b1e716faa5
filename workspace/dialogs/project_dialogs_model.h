// The project dialogs without their windows: the shared project list (filter by controller type,
// sort by column), the New, Open and Project Settings dialogs' checks, and the Project Explorer's
// operations, which close and reopen the open project around them.
#pragma once
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace ws {

struct ProjectListEntry {
  std::string name;
  std::string type;  // the type word
  std::string comment;
  // Why the project file was not read whole; the comment column says it.
  std::string problem;
};
// A project's row as its project file gives it; one that cannot be read whole is listed with why.
ProjectListEntry ReadProjectListEntry(const std::string& name);

// Kept per dialog class until the program ends: the filter (0 "(all)") and the sort state
// (column 0 name, 1 comment, 2 type word).
struct ProjectListState {
  int filter = 0;
  int column = 0;
  bool ascending = true;
  // A click on the sorted column turns the direction, on another one sorts it ascending.
  void Click(int c);
};

enum class ProjectListOwner { New, Explorer, Open };
ProjectListState& RememberedProjectListState(ProjectListOwner owner);
// Tests start afresh.
void ForgetProjectListStates();

// The six controller types in the order the combo boxes list them.
const std::vector<std::string>& ControllerTypeWords();

class ProjectList {
 public:
  explicit ProjectList(ProjectListState& state) : state_(state) {}

  // "(all)" and the display names of the six types.
  std::vector<std::string> FilterEntries() const;
  // The remembered filter, 0 when it is beyond the list.
  int FilterIndex() const;
  void SetFilter(int index);

  // Every project of the current projects folder that passes the filter, sorted.
  void Fill();
  void SortBy(int column);
  void Sort();
  const ProjectListState& State() const { return state_; }

  const std::vector<ProjectListEntry>& Entries() const { return entries_; }
  std::size_t Size() const { return entries_.size(); }
  bool Enabled() const { return !entries_.empty(); }
  // Column 0 the name, 1 the comment, 2 the type's display name.
  std::string DisplayText(std::size_t row, int column) const;
  int Find(const std::string& name) const;

  ProjectListEntry& At(std::size_t row) { return entries_[row]; }
  // Appends (the list is not sorted again, as the list control does); returns its row.
  std::size_t Add(ProjectListEntry e);
  void Remove(std::size_t row);

 private:
  ProjectListState& state_;
  std::vector<ProjectListEntry> entries_;
};

// What the names of all four dialogs share: at most 8 characters.
inline constexpr std::size_t kMaxProjectName = 8;
inline constexpr std::size_t kMaxProjectComment = 255;

// The New Project dialog (also Restore, Copy, Rename and Upload with other captions).
class ProjectNewModel {
 public:
  ProjectNewModel();
  std::string caption;
  std::string keptName;        // a name that may be entered although it exists
  bool replaceAllowed = false;  // an existing project may be replaced after a question

  const std::string& Name() const { return name_; }
  // Longer names cannot be typed: the text is cut to 8 characters.
  void SetName(const std::string& name);
  void SelectEntry(std::size_t row);
  ProjectList& List() { return list_; }

  // OK: true when the dialog may end.
  bool Accept();

 private:
  std::string name_ = "?";
  ProjectList list_;
};

class ProjectOpenModel {
 public:
  ProjectOpenModel();
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);
  void SelectEntry(std::size_t row);
  ProjectList& List() { return list_; }
  // Fills the list; the first entry is then selected.
  void Fill();
  bool Accept();

 private:
  std::string name_;
  ProjectList list_;
};

// The checks shared by the name of the New and the Project Settings dialog: not empty, no blank
// (for the New dialog), a plain folder name, and an existing project only when it is the kept
// name. 1 accept, 0 refused (the message was shown), -1 exists (the caller decides).
int CheckNewProjectName(const std::string& name, const std::string& kept, bool refuseBlank);

class ProjectHost;

class ProjectSettingsModel {
 public:
  std::string caption = "Project Settings";
  std::string keptName;
  std::string created;

  // The fields the caller sets before the dialog.
  void Load(const std::string& name, const std::string& kept, const std::string& comment, const std::string& type,
            const std::string& createdText);

  const std::vector<std::string>& TypeEntries() const { return types_; }
  int TypeIndex() const { return typeIndex_; }
  void SetTypeIndex(int index);
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);
  const std::string& Comment() const { return comment_; }
  void SetComment(const std::string& comment);
  // After OK: the type word of the selected entry.
  const std::string& TypeWord() const { return typeWord_; }

  // The "..." button: the New Project dialog as "Rename Project"; its name goes into the field.
  void ChooseName(ProjectHost& host);
  bool Accept();

 private:
  std::vector<std::string> types_;
  int typeIndex_ = 0;
  std::string name_ = "?";
  std::string comment_;
  std::string typeWord_;
};

// What the Project Explorer needs of the application and of the other dialogs.
class ProjectHost {
 public:
  virtual ~ProjectHost() = default;
  // Empty when no project is open.
  virtual std::string OpenProjectName() = 0;
  virtual bool CloseProject() = 0;
  virtual bool OpenProject(const std::string& name) = 0;
  // Project > New.
  virtual void NewProject() = 0;
  virtual bool RunNewDialog(ProjectNewModel& model) = 0;
  virtual bool RunSettingsDialog(ProjectSettingsModel& model) = 0;
};

class ProjectExplorerModel {
 public:
  explicit ProjectExplorerModel(ProjectHost& host);

  ProjectList& List() { return list_; }
  void Fill();

  // The selection, as rows of the list.
  const std::set<std::size_t>& Selection() const { return selection_; }
  void Select(std::set<std::size_t> rows);
  bool CanOpen() const { return selection_.size() == 1; }
  bool CanCopy() const { return selection_.size() == 1; }
  bool CanSettings() const { return selection_.size() == 1; }
  bool CanDelete() const { return !selection_.empty(); }
  // Set when an operation wants the focus in the list.
  bool focusList = false;

  void New();
  // true when the Explorer closes with OK.
  bool Open();
  void Delete();
  void Copy();
  void Settings();
  // The end of the in-place edit of a name (cut to 8 characters, in capitals).
  void Rename(std::size_t row, const std::string& text);
  // The edit's text as the label edit lets it be typed.
  static std::string LabelEditText(const std::string& typed);

 private:
  bool IsOpen(const std::string& name) const;
  ProjectListEntry EntryOf(const std::string& name) const;

  ProjectHost& host_;
  ProjectList list_;
  std::set<std::size_t> selection_;
};

}  // namespace ws
