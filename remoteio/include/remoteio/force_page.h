// The Force Mode page: whether each input and output of a module is forced and to which value,
// and the terminal's force mode. Online only; nothing of it goes into the configuration file.
#pragma once
#include "remoteio/idle_fail_page.h"

namespace rio {

class ForcePage : public ChannelPageBase {
 public:
  ForcePage(CQJVKonfDoc& doc, int slot) : ChannelPageBase(doc, slot) {}

  static std::string ValueHeader();  // "Force"
  static std::string EmptyText();    // "The module does not have any inputs or outputs."
  static std::string FolderText(bool inputs);

  bool Flag(const QJVChannel& c) const override { return c.forced; }
  std::uint32_t Value(const QJVChannel& c) const override { return c.forceValue; }

  void Build() override;
  void Reset() override;
  // The check box: 0 off, 1 on, 2 undetermined (while the box has three states).
  int ModeCheck() const { return check_; }
  bool ThreeState() const { return threeState_; }
  // A click left the box checked or not; it has two states from now on.
  void ClickMode(bool on);

  bool Apply(PageTerminal& terminal);
  bool Clear(PageTerminal& terminal);
  bool Refresh(PageTerminal& terminal) override;

 protected:
  void SetFlag(QJVChannel& c, bool on) override { c.forced = on; }
  void SetValue(QJVChannel& c, std::uint32_t v) override { c.forceValue = v; }

 private:
  int check_ = 2;
  bool threeState_ = true;
};

}  // namespace rio
