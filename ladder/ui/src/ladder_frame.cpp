#include "ladderui/ladder_frame.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "platui/ansi.h"
#include "wsframe/window_host.h"
#include "wsframe/ids.h"
#include "ladderui/ladder_editor.h"
#include "ladderui/ladder_online.h"
#include "editorsui/stl_frame_model.h"
#include "stlview/stl_online.h"
#include "wsframe/ws_strings.h"

namespace ws {

CLDREditorFrame::CLDREditorFrame(CLadderDoc* doc, QWidget* view) : CChildFrame(doc, nullptr), view_(view) {
  // Ctrl+W is Rung (after) in a ladder window: the child window's own Close keeps only its
  // other keys, so that the two do not cancel each other out.
  if (QMenu* system = systemMenu())
    for (QAction* a : system->actions()) {
      QList<QKeySequence> keys = a->shortcuts();
      if (keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_W)) > 0) a->setShortcuts(keys);
    }
  auto* box = new QWidget(this);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  bar_ = new QToolBar(box);
  bar_->setObjectName("59396");
  QFont bold = bar_->font();
  bold.setWeight(QFont::Bold);
  auto field = [&](const char* id, int width, bool isBold) {
    auto* l = new QLabel(bar_);
    l->setObjectName(id);
    l->setFixedWidth(width);
    l->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    if (isBold) l->setFont(bold);
    return l;
  };
  step_ = field("59393", 180, false);
  mode_ = field("59396", 165, true);
  error_ = field("59395", 165, true);
  stepBand_ = bar_->addWidget(step_);
  modeBand_ = bar_->addWidget(mode_);
  errorBand_ = bar_->addWidget(error_);
  bar_->addSeparator();
  // The online tool bar: RUN, STOP, BREAK and the program-state field.
  if (WindowFrame* main = Host().MainFrame()) {
    const struct {
      unsigned id;
      const char* text;
    } buttons[] = {{34010, "RUN Program"}, {34011, "STOP Program"}, {34012, "BREAK Program"}};
    for (const auto& b : buttons) bar_->addAction(main->BarAction(b.id, b.text));
  }
  state_ = field("34062", 90, true);
  state_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  state_->setAlignment(Qt::AlignCenter);
  FitStateField();
  stateBand_ = bar_->addWidget(state_);
  modeBand_->setVisible(false);
  errorBand_->setVisible(false);
  bar_->hide();
  layout->addWidget(bar_);
  layout->addWidget(view_, 1);
  setWidget(box);
}

void CLDREditorFrame::FitStateField() {
  // Every state text whole in the field's own font, with a little room inside the frame, and
  // never narrower than its 90 pixels.
  const QFontMetrics fm(state_->font());
  int widest = 0;
  for (const char* text : stlview::StlOnlineView::kStatusTexts)
    widest = std::max(widest, fm.horizontalAdvance(platui::AnsiToQString(text)));
  const int inside = 2 * (state_->frameWidth() + fm.averageCharWidth() / 2 + 1);
  state_->setFixedWidth(std::max(90, widest + inside));
}

CLadderView* CLDREditorFrame::LadderView() const { return dynamic_cast<CLadderView*>(view_); }

QLabel* CLDREditorFrame::Label(Field f) const {
  switch (f) {
    case kFieldState: return state_;
    case kFieldStep: return step_;
    case kFieldMode: return mode_;
    case kFieldError: return error_;
  }
  return nullptr;
}

QAction* CLDREditorFrame::Band(Field f) const {
  switch (f) {
    case kFieldState: return stateBand_;
    case kFieldStep: return stepBand_;
    case kFieldMode: return modeBand_;
    case kFieldError: return errorBand_;
  }
  return nullptr;
}

void CLDREditorFrame::Set(Field f, const std::string& text) {
  QLabel* l = Label(f);
  const QString t = platui::AnsiToQString(text);
  if (l->text() != t) l->setText(t);
  if (f == kFieldMode || f == kFieldError) Band(f)->setVisible(!text.empty());
}

std::string CLDREditorFrame::FieldText(Field f) const { return platui::QStringToAnsi(Label(f)->text()); }

bool CLDREditorFrame::FieldShownForTesting(Field f) const { return Band(f)->isVisible(); }

void CLDREditorFrame::SyncOnline() {
  CLadderView* v = LadderView();
  const bool online = v && v->Online().IsOnline();
  if (online) {
    Set(kFieldState, v->Online().StateText());
    Set(kFieldMode, v->Online().ModeText());
    Set(kFieldError, v->Online().ErrorText());
  } else {
    // Editing: the state field is empty.
    Set(kFieldState, {});
    Set(kFieldMode, {});
    Set(kFieldError, {});
    Set(kFieldStep, {});
  }
  if (bar_->isVisibleTo(this) != online) bar_->setVisible(online);
  if (online != online_) {
    online_ = online;
    if (online) FitStateField();  // the font may have changed since the frame was made
    // The LDR bar serves editing: online it goes when the preference says so, and comes back
    // when this window edits again.
    WindowHost& app = Host();
    if (WindowFrame* main = app.MainFrame()) {
      if (online) {
        if (app.Settings().GetLdrHideShortcutBar() != 0) main->HideLdrShortcutsForNow();
      } else if (main->Mdi()->activeSubWindow() == this) {
        main->ShowMarkedLdrShortcuts();
      }
    }
  }
  UpdateTitle();
}

std::string CLDREditorFrame::FrameTitle() const {
  std::string t = CChildFrame::FrameTitle();
  CLadderView* v = LadderView();
  if (!v || !v->Online().IsOnline()) return t;
  return StlOnlineTitle(t, Str(str::kOnlineTitle), Host().Settings().GetCIConnection());
}

}  // namespace ws
