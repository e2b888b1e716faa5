// The main window of the AS-Interface configurator without its widgets: start-up from the
// command line, the status bar, the configuration page's grid texts, selection keys, the
// configuration commands, the module dialog command and closing. The dialogs it opens are
// reached through MainDialogs, so views and tests put their own in.
#pragma once
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asi/dialogs.h"
#include "asi/master.h"
#include "asi/project.h"
#include "plat/print_device.h"

namespace asi {

inline constexpr int kGridRows = 18, kGridColumns = 18;
using GridTexts = std::array<std::array<std::string, kGridColumns>, kGridRows>;

// Row and first column of an address in the two blocks of a grid.
inline int SlaveRow(int address) { return address <= 15 ? address + 2 : address - 14; }
inline int SlaveColumnBase(int address) { return address <= 15 ? 0 : 9; }
// The address of a cell in rows 2..17; -1 elsewhere.
int AddressOfCell(int row, int column);

class MainDialogs {
 public:
  virtual ~MainDialogs() = default;
  virtual void EditSlave(int address) = 0;  // the slave edit dialog
  virtual void Deviations() = 0;            // the deviation dialog
  virtual void Modules() = 0;               // the master module dialog
};

enum class Page { Nothing, Configuration, SetAddress, OnLine };
enum class GridKey { Home, End, Up, Down, Left, Right, Delete };

// Four cells of a slave's row on the online grid: "x" where the I/O letter is the excluded one
// ("O" for inputs, "I" for outputs), otherwise the data bit; value is data × 256 + IO code.
std::array<std::string, 4> SlaveIOCells(int value, bool inputs);

class MainState {
 public:
  MainState(Project& project, Master& master, const busconfig::Messages& messages, MainDialogs& dialogs);

  // Start-up with the program's parameters (without the program name); false after "ParamCnt",
  // and the window closes. The project folder text is parameter 3 upper-cased with a backslash.
  bool Start(const std::vector<std::string>& parameters);
  const std::string& ProjectFolderTextForTesting() const { return folderText_; }

  std::array<std::string, 3> StatusTexts() const;
  std::string Caption() const;
  Page CurrentPage() const { return page_; }
  int Selected() const { return selected_; }
  int ShownSlavesForTesting() const { return shown_; }
  bool SaveEnabled() const { return project_.modified; }
  const GridTexts& ConfigGrid() const { return configGrid_; }

  void StopOnline();
  void ShowConfigurationPage();
  void FillConfigGrid();
  void Key(GridKey key);
  void Click(int row, int column);
  bool DeleteEnabled() const { return !project_.nominal.Absent(selected_); }
  bool DeleteAllEnabled() const { return shown_ != 0; }
  void EditSelected();
  void Compare();
  void DeleteSlave();
  void DeleteAll();
  void Save() { project_.Save(); }
  // File > Print: the printer comes from choose, null when the user cancelled its dialog.
  void Print(const std::function<std::unique_ptr<plat::PrintDevice>()>& choose);
  const std::string& ProjectName() const { return projectName_; }
  void ModuleCommand();
  // Online > Login: a new connection with the login window left open.
  void Login() {
    StopOnline();
    master_.Relogin();
  }
  // The close question; true when the window may close (its placement is then saved).
  bool CloseQuery();
  // The nominal table of the selected module, read once; again after the module dialog.
  void EnsureTableLoaded();

  // The online display. Waits let the program's event loop run (the view sets them).
  void SetWait(std::function<void(std::chrono::milliseconds)> wait) { wait_ = std::move(wait); }
  void StartOnline();
  void OnlineIdle();
  bool Online() const { return online_; }
  const GridTexts& OnlineGrid() const { return onlineGrid_; }
  int OnlineSelected() const { return onlineSelected_; }
  int PolledAddressForTesting() const { return polled_; }
  std::uint8_t Outputs(int address) const { return outputs_[static_cast<std::size_t>(address)]; }
  void OnlineKey(GridKey key);
  void OnlineClick(int row, int column);
  // A double-click on an output cell: "0" sets the output of the online selection, "1" clears it.
  void OutputCellDoubleClicked(int row, int column);
  void ToggleOutput(int n);  // output n = 4..1 of the online selection
  bool ToggleEnabled(int n) const;
  void ResetOutputs() { outputs_.fill(0); }

  // The address page: detected slaves, dragged onto free addresses.
  void SetAddressCommand();  // Edit > SetAddress: stop online, UpdateAdr on, the page
  void ShowAddressPage();    // also the UpdateAdr button and "~Actualize"
  bool UpdateAdrEnabled() const { return updateAdr_; }
  const GridTexts& AddressGrid() const { return addressGrid_; }
  // A drag starts on a detected slave; it may end on an address without one.
  bool StartDrag(int row, int column);
  bool AcceptDrop(int row, int column);
  bool Dragging() const { return dragging_; }
  // The address change; true when the bus is to be read again in 2000 ms (AddressTimer).
  bool Drop();
  void EndDrag() { dragging_ = false; }
  void AddressTimer();

 private:
  std::string Text(std::string_view key) const { return messages_.texts.TextOf(key); }
  void SetGridHeaders();

  Project& project_;
  Master& master_;
  busconfig::Messages messages_;
  MainDialogs& dialogs_;
  std::string folderText_, projectName_;
  Page page_ = Page::Nothing;
  std::string captionKey_ = "ASI";
  int selected_ = 1;
  int shown_ = 0;
  bool tableLoaded_ = false;
  GridTexts configGrid_{};
  GridTexts onlineGrid_{};
  GridTexts addressGrid_{};
  bool updateAdr_ = false, dragging_ = false;
  int dragSource_ = -1, dragTarget_ = -1;
  void FillAddressGrid();
  std::function<void(std::chrono::milliseconds)> wait_ = [](std::chrono::milliseconds) {};
  bool online_ = false;
  int polled_ = 1;
  int onlineSelected_ = 1;
  std::array<std::uint8_t, 32> outputs_{};

  void StopOnlineDisplay();
  bool Detected(int address) const { return !project_.actual.Absent(address); }
  int NextDetected(int from, int step) const;
};

// The slave edit dialog's working values and input rules.
class SlaveEditor {
 public:
  // Working values from the nominal entry, or the last stored ones for an empty entry.
  void Begin(const Project& project, int address);
  int Address() const { return address_; }
  std::uint8_t IOCodeForTesting() const { return io_; }
  std::uint8_t IDCode() const { return id_; }
  std::uint8_t Parameter() const { return param_; }
  std::string HexText() const;                   // "?" while the letters name no IO code
  std::string Letter(int bit) const;             // bit 4..1
  bool OkEnabled() const { return io_ != 15; }
  void TypeId(char c);
  void TypeHex(char c);
  void TypeLetter(int bit, char c);
  void StepId(bool up);
  void StepHex(bool up);
  void StepLetter(int bit, bool up);
  void StepParameter(bool up);
  void Ok(Project& project);

 private:
  void LettersFromCode();
  int address_ = 1;
  std::uint8_t io_ = 0, id_ = 0, param_ = 15;
  std::string letters_ = "IIII";  // bits 4, 3, 2, 1
  std::uint8_t lastIo_ = 0, lastId_ = 0, lastParam_ = 15;
};

}  // namespace asi
