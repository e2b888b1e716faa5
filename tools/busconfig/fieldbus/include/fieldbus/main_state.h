// Valkorn's main window without its widgets: start-up from the command line, the status panels,
// the participant grid with its commands, the type page with its marks, saving, closing,
// printing and the comparison. The dialogs it opens are reached through MainDialogs.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fieldbus/compare.h"
#include "fieldbus/config.h"
#include "fieldbus/online.h"
#include "plat/print_device.h"

namespace fieldbus {

class MainDialogs {
 public:
  virtual ~MainDialogs() = default;
  // The participant editor for the number in the mode of the key; true when it changed something.
  virtual bool EditParticipant(int number, std::string_view modeKey) = 0;
  // The deviation dialog, modal.
  virtual void Deviations(CompareDialog& dialog) = 0;
};

enum class Page { kNothing, kConfiguration, kTypes };
using GridRow = std::array<std::string, 5>;  // Tn, Typ, EW, AW, Komment
using TypeRow = std::array<std::string, 2>;  // in project, Typ

class MainState {
 public:
  MainState(Configuration& config, OnlineReader& reader, const busconfig::Messages& messages, MainDialogs& dialogs);

  // Start-up with the program's parameters (without the program name); false after "ParamCnt",
  // and the window closes without touching a file.
  bool Start(const std::vector<std::string>& parameters);
  const std::string& ProjectName() const { return projectName_; }
  std::string ProjectPanel() const { return Text("Project") + projectName_; }
  const std::string& CyclePanel() const { return cycleText_; }
  std::string Caption() const { return Text(page_ == Page::kTypes ? "TypAct" : "TarvoFB"); }
  Page CurrentPage() const { return page_; }
  bool Modified() const { return modified_; }
  // Where the type catalogue is read from (the program's current folder unless told).
  std::string patternPath = "FBTYP.ZVK";

  // Edit > Configuration and the participant grid (row 0 holds the headers).
  void ShowConfiguration();
  void FillConfigGrid();
  const std::vector<GridRow>& ConfigRows() const { return rows_; }
  int SelectedRow() const { return selected_; }
  void ClickConfig(int row);
  bool InsertEnabled() const { return config_.CountParticipants() < kNumbers - 1; }
  bool EditEnabled() const { return config_.CountParticipants() > 0; }
  void Edit();
  void Insert();
  void Delete();
  void DeleteAll();
  void Compare();

  // Edit > TypActual and the type grid (row 0 holds the headers).
  void ShowTypes();
  const std::vector<TypeRow>& TypeRows() const { return typeRows_; }
  int SelectedTypeRow() const { return typeSelected_; }
  void ClickType(int row);
  void Toggle();
  void EnterKey();  // toggles and moves down
  void SelectAll();
  void ClearAll();

  void Save();
  // The close question; true when the window may close.
  bool CloseQuery();
  // File > Print: the printer comes from choose, null when the user cancelled its dialog.
  void Print(const std::function<std::unique_ptr<plat::PrintDevice>()>& choose);
  void Login() { reader_.Login(); }
  const ActualTable& Actual() const { return actual_; }

 private:
  std::string Text(std::string_view key) const { return messages_.texts.TextOf(key); }
  int SelectedNumber() const;
  void FillTypeRows();
  void RebuildTypeList();

  Configuration& config_;
  OnlineReader& reader_;
  busconfig::Messages messages_;
  MainDialogs& dialogs_;
  ActualTable actual_{};
  std::string projectName_, cycleText_;
  Page page_ = Page::kNothing;
  bool modified_ = false;
  std::vector<GridRow> rows_;
  int selected_ = 1;
  std::vector<TypeRow> typeRows_;
  std::vector<bool> marks_;
  int typeSelected_ = 1;
};

}  // namespace fieldbus
