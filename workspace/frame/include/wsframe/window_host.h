// What the documents and the editor windows need of the application and of its main frame. The
// application implements both; a window includes this header, never the application's.
#pragma once
#include <string>

#include "core/module_commands.h"
#include "core/settings.h"
#include "wsframe/find_replace.h"
#include "wsframe/module_open.h"
#include "plat/messages.h"
#include "platui/commands.h"
#include "platui/doctemplates.h"
#include "wsframe/rules.h"

class QAction;
class QComboBox;
class QMdiArea;
class QWidget;

namespace ws {

class CDocument;

// The main frame as a window reaches it: the command actions, the one find dialog of all
// editors, the zoom box and the shortcut bars of the editor frames.
class WindowFrame {
 public:
  virtual ~WindowFrame() = default;
  // The frame as a widget: the parent of dialogs, and where the docking bars are found.
  virtual QWidget* Widget() = 0;
  virtual QMdiArea* Mdi() const = 0;
  virtual platui::CommandActions& Actions() = 0;
  virtual CDocument* ActiveDocument() const = 0;
  virtual QComboBox* ZoomBox() const = 0;
  virtual void ShowFindReplace(bool findOnly) = 0;
  virtual const FindReplaceState& FindState() const = 0;
  virtual void PresetFindText(const std::string& text) = 0;
  virtual CFindReplaceDialog* FindDialog() const = 0;
  virtual void HideStlShortcutsForNow() = 0;
  virtual void ShowMarkedStlShortcuts() = 0;
  virtual void HideLdrShortcutsForNow() = 0;
  virtual void ShowMarkedLdrShortcuts() = 0;
  // The command's action with the picture of its bar button.
  virtual QAction* BarAction(unsigned id, const std::string& text = {}) = 0;
  // The status bar's message pane.
  virtual void SetMessageText(const std::string& text) = 0;
};

// The application as a document and its windows reach it.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Null before the main frame is up and after it went.
  virtual WindowFrame* MainFrame() const = 0;
  virtual core::ProgramSettings& Settings() = 0;
  virtual const std::string& ProgramFolder() const = 0;
  virtual platui::DocTemplateRegistry& Templates() = 0;
  virtual platui::CommandRouter& Router() = 0;
  virtual int Notation() const = 0;
  virtual RuleState State() const = 0;
  virtual plat::HWND MainWindowHandle() const = 0;
  virtual core::ModuleDialogs& ModuleDialogs() = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void UpdateEditorViews() = 0;
  virtual CDocument* OpenDocumentFile(const std::string& name) = 0;
  virtual bool PickModule(const ModuleOpenConfig& config, core::ModuleEntry*& chosen) = 0;
  virtual bool ComposeModuleCallText(std::string& text) = 0;
  virtual QWidget* CreateViewFor(CDocument& doc) const = 0;
  // Refills a view that CreateViewFor made, after the project changed what it shows.
  virtual void RefreshViewFor(CDocument& doc) = 0;
  // Closes a document without asking (its frame goes too).
  virtual void CloseDocument(CDocument* doc) = 0;
};

// The one application of the process; it registers itself while it lives.
WindowHost& Host();
void SetHost(WindowHost* host);

}  // namespace ws
