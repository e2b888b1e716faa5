// The message window bar and the output functions every subsystem calls.
#pragma once
#include <QDockWidget>
#include <QTextEdit>
#include <string>
#include <string_view>

#include "wsframe/message_log.h"
#include "plat/messages.h"
#include "platui/commands.h"

namespace ws {

// What the bar needs of the application.
class MessageWindowHost {
 public:
  virtual ~MessageWindowHost() = default;
  virtual bool IsKnownModule(std::string_view name) = 0;
  // Opens the module in editing mode with the caret at the 1-based line (0: where it is).
  virtual void OpenModuleAt(const std::string& moduleFile, int line) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void Beep() = 0;
};

class CMessageWindowBar;

class CMessageWindowEdit : public QTextEdit {
 public:
  explicit CMessageWindowEdit(CMessageWindowBar* bar);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  CMessageWindowBar* bar_;
};

class CMessageWindowBar : public QDockWidget, public platui::CommandTarget {
 public:
  CMessageWindowBar(QWidget* parent, MessageWindowHost* host);
  ~CMessageWindowBar() override;

  MessageLog& Log() { return log_; }
  CMessageWindowEdit* Edit() { return edit_; }
  plat::HWND Target() const { return target_; }

  // The direct append on the user-interface thread; shows the bar.
  void Append(std::string_view text, bool bold);
  void ClearText();
  // Goes to an error or tag line: selects it, shows its text in the status bar, opens the module.
  void GoToErrorLine(long index);
  void GoToNextError();
  // The line that holds the start of the selection.
  long SelectionLine() const;

  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;

 private:
  bool Known(std::string_view name) const { return host_ && host_->IsKnownModule(name); }
  plat::LRESULT OnMessageWindowMsg(const plat::Message& m);

  MessageWindowHost* host_;
  CMessageWindowEdit* edit_;
  MessageLog log_;
  plat::HWND target_ = 0;
  unsigned msgId_ = 0;
  // The view is at the last line: new lines scroll into view.
  bool followEnd_ = true;
};

// The bar of the main window, null when there is none.
// The bar of the open message window.
CMessageWindowBar* GetMessageWindowBarForTesting();
// The id of "ZVK4MessageWindowMsg".
unsigned MessageWindowMsgId();

// The output functions: they append at once on the user-interface thread; from any other
// thread they hand the text to that thread (the road the jobs' PostMessageWindowText takes).
int MessageWindowPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int MessageWindowPrintfBold(int bold, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int ClearMessageWindow();

}  // namespace ws
