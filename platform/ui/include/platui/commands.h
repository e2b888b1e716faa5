// Command ids with handlers and update rules. A command travels along a chain of targets
// (the active view, its document, its frame, the main frame, the application): the first target
// that handles the id runs it. The update pass asks the same chain; a command that no target
// handles is shown disabled.
#pragma once
#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QTimer;

namespace platui {

// What an update handler may change about a command's menu item or button.
struct CmdUI {
  unsigned id = 0;
  bool enabled = false;
  bool checked = false;
  bool checkable = false;
  bool radio = false;  // one of a choice: a dot instead of a check mark
  std::optional<std::string> text;
  void Enable(bool on = true) { enabled = on; }
  void SetCheck(bool on) {
    checkable = true;
    checked = on;
  }
  // The item is one of a choice of which one holds.
  void SetRadio(bool on) {
    SetCheck(on);
    radio = true;
  }
  void SetText(std::string t) { text = std::move(t); }
};

// Gives the item the look of a radio choice (an exclusive group of its own).
void ShowAsRadio(QAction* action);

class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // true when this target handled the command.
  virtual bool OnCommand(unsigned id) = 0;
  // true when this target decides the item's state.
  virtual bool OnUpdateCommand(CmdUI& ui) = 0;
};

// A target from a table of handlers: a command with a handler and no update rule is enabled.
class CommandMap : public CommandTarget {
 public:
  using Handler = std::function<void(unsigned id)>;
  using Update = std::function<void(CmdUI& ui)>;
  void On(unsigned id, Handler handler, Update update = {});
  void OnRange(unsigned first, unsigned last, Handler handler, Update update = {});
  // An update rule alone (the command is handled elsewhere, or not at all).
  void OnUpdate(unsigned id, Update update);
  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(CmdUI& ui) override;
  bool Has(unsigned id) const;

 private:
  struct Entry {
    unsigned first, last;
    Handler handler;
    Update update;
  };
  const Entry* Find(unsigned id, bool needHandler) const;
  std::vector<Entry> entries_;
};

class CommandRouter {
 public:
  using Chain = std::function<std::vector<CommandTarget*>()>;
  void SetChain(Chain chain) { chain_ = std::move(chain); }
  // false when no target handled it.
  bool Execute(unsigned id) const;
  CmdUI Query(unsigned id) const;

 private:
  Chain chain_;
};

// One QAction per command id; triggering runs the router, and Update() brings every action in
// line with the update rules (menus run it before they open, and a timer keeps the tool bars
// current).
class CommandActions : public QObject {
 public:
  explicit CommandActions(CommandRouter& router, QObject* parent = nullptr);
  QAction* Action(unsigned id, const std::string& text = {});
  QAction* Find(unsigned id) const;
  void Update();
  // Runs Update before the menu (and its sub-menus) open.
  void Watch(QMenu* menu);
  // Periodic update while the program idles; interval in milliseconds.
  void StartIdleUpdates(int intervalMs = 200);
  const CommandRouter& Router() const { return router_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void UpdateAction(unsigned id, QAction* a);
  CommandRouter& router_;
  std::map<unsigned, QAction*> actions_;
  QTimer* timer_ = nullptr;
};

}  // namespace platui
