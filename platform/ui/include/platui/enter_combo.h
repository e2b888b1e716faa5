// A combo box that turns Enter, losing the focus and selection events into commands for its
// owner (the zoom box of the main tool bar). The command id is the box's control id.
#pragma once
#include <QComboBox>
#include <functional>

namespace platui {

class CEnterComboBox : public QComboBox {
 public:
  using CommandSink = std::function<void(unsigned id)>;
  explicit CEnterComboBox(QWidget* parent = nullptr);

  // All four are off after construction.
  void SetCommandOnEnter(bool on) { onEnter_ = on; }
  void SetCommandOnKillFocus(bool on) { onKillFocus_ = on; }
  void SetCommandOnSelChange(bool on) { onSelChange_ = on; }
  void SetCommandOnSelEndOkForTesting(bool on) { onSelEndOk_ = on; }
  // Where the command goes (the owner's command route).
  void SetCommandSink(CommandSink sink) { sink_ = std::move(sink); }
  // Editable boxes get their edit control watched for Enter as well.
  void SetEditable(bool editable);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void SendCommand();
  // true when the key was Enter with the list closed and became a command.
  bool TakeEnter(QKeyEvent* e);
  void HandleFocusOut(QFocusEvent* e);

  bool onEnter_ = false, onKillFocus_ = false, onSelChange_ = false, onSelEndOk_ = false;
  CommandSink sink_;
};

}  // namespace platui
