/*
 * Turns the monitor items of a ladder window into lines for the statement-list poll view and
 * copies what that view reads back into the items. The constructor builds one line for each item
 * in list order; from then on item i, line i and unknown_[i] belong together, so the list must
 * keep its length and order while the view lives. Reports of the poll pass through Relay, which
 * calls Store before it tells the host of a change, so a redraw finds the new values. Select
 * points the poll at the index of the chosen item, and Toggle and Modify act on that line.
 */
#include "ldonline/ladder_online.h"

#include <cstdint>

#include "core/util.h"
#include "editors/operand.h"
#include "onlinedisplay/modify.h"
#include "panel/reply.h"
#include "plat/resources.h"

namespace ldonline {

namespace {
int g_refreshInterval = -1;  // one for all ladder views; -1 until the first takes the setting
}  // namespace

// The constant is passed to ShowValue as if the controller had answered with it, so it looks like
// a value that was read. "2.50s" loses its last letter, gives 250 hundredths and becomes the
// answer "=250".
std::string ConstantValueText(const std::string& constant, int format) {
  stlview::OnlineLine shown;
  std::string_view t = constant;
  int32_t value = 0;
  if (!t.empty() && (t.back() == 's' || t.back() == 'S')) {
    // A time: hundredths of a second, shown as a timer's word.
    const std::optional<int> h = onlinedisplay::HundredthsOf(t.substr(0, t.size() - 1));
    if (!h) return {};
    shown.kind = editors::kTimerWord;
    value = *h;
  } else {
    // A number after its prefix (V, K, @ or none).
    if (!t.empty() && (t[0] == 'V' || t[0] == 'v' || t[0] == 'K' || t[0] == 'k' || t[0] == '@')) t.remove_prefix(1);
    // The number has to use up the whole text: of "V1x" only one of two characters after the
    // prefix is read, so the result is empty. So is that of a prefix alone.
    if (t.empty() || core::ParseNumber(value, t) != t.size()) return {};
    shown.kind = editors::kRegister;
  }
  stlview::ShowValue(shown, "=" + std::to_string(value), format);
  return shown.valueText;
}

int LadderOnline::RefreshInterval() { return g_refreshInterval > 0 ? g_refreshInterval : 1000; }
void LadderOnline::SetRefreshInterval(int ms) { g_refreshInterval = ms; }

// An early return for an operand that cannot be read leaves the kind at its default, below zero,
// by which the constructor recognises an unknown operand.
stlview::OnlineLine ItemLine(const ladder::WatchItem& item, const ladder::Host& host, const stlview::ModuleId& module,
                             const editors::CAllocList* allocList) {
  stlview::OnlineLine l;
  const std::string& text = item.GetOperand().Text();
  l.display = text;
  if (item.HasFlag(ladder::WatchItem::kConstant)) {
    l.kind = editors::kConstant;
    return l;
  }
  auto resolve = [&](const std::string& t, std::string& internal) {
    std::string absolute;
    if (host.ResolveOperand(t, absolute) && host.IsAbsoluteOperand(absolute, internal)) return true;
    const editors::AllocEntry* entry = allocList && !t.empty() ? allocList->FindSymbol(t) : nullptr;
    if (entry) internal = entry->operand;
    return entry != nullptr;
  };
  std::string internal;
  editors::ParsedOperand p;
  // The whole text is tried first, so the dot of a plain bit operand is not taken for a block's
  // output. Only then is it cut at the last dot: "T5.Q" gives T5, a timer, and the command "DT5".
  if (!resolve(text, internal)) {
    // A function block's output, "instance.output": the controller answers a timer's or a
    // counter's own status, which is that output; other blocks' outputs cannot be read.
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || !resolve(text.substr(0, dot), internal) ||
        !editors::ParseOperand(internal, &p, editors::kInternal) ||
        (p.kind != editors::kTimer && p.kind != editors::kCounter))
      return l;
  }
  if (!editors::ParseOperand(internal, &p, editors::kInternal)) return l;
  l.kind = p.kind;
  l.operand = internal;
  // The module matters because some operands belong to the program: the step is read as "DS20" in
  // program 20 and has no command in a module of kind 'B'.
  l.readCommand = stlview::ReadCommand(l.kind, internal, module);
  return l;
}

// Passes the poll cycle's reports to the view, storing the values into the items first.
class LadderOnline::Relay : public stlview::StlOnlineHost {
 public:
  // Keeps only the references, since the view is still under construction when it makes its relay.
  Relay(LadderOnline& owner, Host& host) : owner_(owner), host_(host) {}
  int Message(const std::string& text, unsigned flags) override { return host_.Message(text, flags); }
  bool Covered() override { return host_.Covered(); }
  void Changed() override {
    owner_.Store();
    host_.Changed();
  }
  void SwitchToEditor() override { host_.SwitchToEditor(); }
  void SetStepText(const std::string& text) override { host_.SetStepText(text); }
  void SetStatusText(const std::string& text) override { host_.SetStatusText(text); }
  void SetModeText(const std::string& text) override { host_.SetModeText(text); }
  void SetErrorText(const std::string& text) override { host_.SetErrorText(text); }
  bool EditBreakpoint(panel::BreakpointEditor& editor) override { return host_.EditBreakpoint(editor); }

 private:
  LadderOnline& owner_;
  Host& host_;
};

LadderOnline::LadderOnline(Host& host, plat::HWND owner, const std::string& connection, const std::string& fileName,
                           ladder::WatchList& items, int settingsInterval, const ladder::Host& ladderHost,
                           const editors::CAllocList* allocList, DeltaTimerService* timers)
    : host_(host), items_(items), relay_(std::make_unique<Relay>(*this, host)) {
  const stlview::ModuleId module = stlview::ModuleFromFileName(fileName).value_or(stlview::ModuleId{});
  std::vector<stlview::OnlineLine> lines;
  for (int i = 0; i < items_.GetSize(); ++i) {
    lines.push_back(ItemLine(*items_.GetAt(i), ladderHost, module, allocList));
    const stlview::OnlineLine& l = lines.back();
    // An item without any text is not unknown, it merely has nothing to read.
    unknown_.push_back(l.kind < 0 && !l.display.empty());
  }
  poll_ = std::make_unique<stlview::StlOnlineView>(*relay_, owner, connection, fileName, std::move(lines),
                                                   settingsInterval, &g_refreshInterval, timers);
  SetVisible(items_.GetFirstVisible(), items_.GetEndVisible());
}

// Defined here because the header only declares Relay, and its unique_ptr needs the full type to
// delete it. The poll is declared after the relay and so goes first, while its host still exists.
LadderOnline::~LadderOnline() = default;

bool LadderOnline::Open(const OpenProject& project) {
  if (!poll_->Open(project)) return false;
  Store();
  return true;
}

void LadderOnline::SetVisible(int first, int end) {
  items_.SetVisible(first, end);
  items_.ClampVisible();
  // The poll takes a start and a count: [1, 3) becomes 1 and 2. With five items, an empty range
  // becomes 5 and 1.
  const int f = items_.GetFirstVisible(), e = items_.GetEndVisible();
  // An empty range reads nothing: the poll's range starts past the end then.
  poll_->SetVisible(e > f ? f : items_.GetSize(), e > f ? e - f : 1);
}

int LadderOnline::IndexOf(const ladder::WatchItem* item) const {
  for (int i = 0; item && i < items_.GetSize(); ++i)
    if (items_.GetAt(i) == item) return i;
  return -1;
}

void LadderOnline::Select(const ladder::WatchItem* item) {
  // An item that is not in the list counts as no selection. Toggle and Modify rely on this when
  // they use the index without testing it for -1.
  const int i = IndexOf(item);
  selected_ = i >= 0 ? item : nullptr;
  poll_->SelectValueLine(i);
}

// Shows the busy message itself, so it is called only for a command that would otherwise be
// carried out.
bool LadderOnline::Busy() {
  if (poll_->Pending().empty()) return false;
  host_.Message(panel::kBusyText, plat::MB_OK | plat::MB_ICONEXCLAMATION);
  return true;
}

bool LadderOnline::ToggleEnabled() const {
  if (!selected_) return false;
  const ladder::DataType* type = selected_->Type();
  // Type id 3 is a word, which has no opposite state to switch to; an item without a type may be
  // toggled.
  return !(type && type->GetId() == 3) && !selected_->HasFlag(ladder::WatchItem::kConstant);
}

void LadderOnline::Toggle() {
  if (!ToggleEnabled() || Busy()) return;
  if (unknown_[static_cast<std::size_t>(IndexOf(selected_))]) {
    host_.Message(kUnknownOperand, plat::MB_OK);
    return;
  }
  poll_->Toggle();
}

void LadderOnline::Modify(onlinedisplay::ModifyDialogs& dialogs) {
  if (!selected_ || Busy()) return;
  if (unknown_[static_cast<std::size_t>(IndexOf(selected_))]) {
    host_.Message(kUnknownOperand, plat::MB_OK);
    return;
  }
  poll_->Modify(dialogs);
}

void LadderOnline::SetFormat(int format) { poll_->SetFormat(format); }

void LadderOnline::Store() {
  const auto& lines = poll_->Lines();
  for (int i = 0; i < items_.GetSize() && i < static_cast<int>(lines.size()); ++i) {
    ladder::WatchItem& item = *items_.GetAt(i);
    const stlview::OnlineLine& l = lines[static_cast<std::size_t>(i)];
    std::string text;
    // A constant (a number or a time, which nothing reads) shows its own value in the display
    // mode, read from nowhere.
    const std::string constant =
        item.HasFlag(ladder::WatchItem::kConstant) || l.readCommand.empty()
            ? ConstantValueText(item.GetOperand().Text(), poll_->Format())
            : std::string();
    // An item with a command but no answer yet falls through all the branches: its text becomes
    // empty and its stored value is left alone.
    if (!constant.empty()) {
      text = constant;
    } else if (l.readCommand.empty()) {
      item.SetValue(nullptr, false);
    } else if (!l.valueText.empty()) {
      text = l.valueText;
      // A status in place of a value ("<timeout>" and the like) keeps the stored value, invalid.
      const bool valid = text[0] != '<';
      const auto v = static_cast<std::uint32_t>(l.value);
      // Lowest byte first, whatever the byte order of the machine: 1234 is stored as D2 04 00 00.
      const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                     static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
      item.SetValue(bytes, valid);
    }
    // Runs on every report of the poll, so only items whose text has changed are redrawn.
    if (text != item.GetValueText()) {
      item.SetValueText(text);
      items_.RedrawItem(i);
    }
  }
}

}  // namespace ldonline
