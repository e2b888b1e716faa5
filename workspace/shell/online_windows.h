// The online windows of the Online menu: their views, their commands, and their closing before
// the link is freed. What they need of the application beside the windows' host is here.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platui/commands.h"
#include "wsframe/window_host.h"

class QWidget;

namespace ws {

class CDocument;
class ProjectNewModel;

class OnlineWindowsHost {
 public:
  virtual ~OnlineWindowsHost() = default;
  using ViewFactory = std::function<QWidget*(CDocument& doc)>;
  virtual void SetViewFactory(int tpl, ViewFactory factory) = 0;
  virtual CDocument* OpenDocumentFile(const std::string& name) = 0;
  virtual std::vector<CDocument*> Documents(int tpl) const = 0;
  // Closes a document without asking (its frame goes too).
  virtual void CloseDocument(CDocument* doc) = 0;
  virtual bool RunProjectNewDialog(ProjectNewModel& model) = 0;
};

// The online views of the templates and the Online menu's commands, into commands.
void InstallOnlineWindows(OnlineWindowsHost& docs, WindowHost& app, platui::CommandMap& commands);
// Closes the online windows (onlySerial: only when the link is the serial one); false while a
// download or a login holds the link.
bool CloseOnlineWindows(OnlineWindowsHost& docs, WindowHost& app, bool onlySerial);

}  // namespace ws
