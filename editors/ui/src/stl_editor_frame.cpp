/*
 * Hosts two alternative views of one STL document, an editor and an online view, in a single child
 * window. The online view comes from a factory registered from outside; while none is set,
 * ShowOnline does nothing. ShowEditor and ShowOnline share one path that swaps the view, carries
 * the scroll position over and shows or hides the online toolbar. SetField feeds that toolbar,
 * with a text store deciding whether anything has to be redrawn.
 */
#include "editorsui/stl_editor_frame.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "wsframe/window_host.h"
#include "wsframe/ids.h"
#include "editorsui/stl_editor.h"
#include "wsframe/ws_strings.h"
#include "platui/ansi.h"

namespace ws {

namespace {

// Built on first use, so a factory can be registered even from another file's static initializer.
StlOnlineViewFactory& Factory() {
  static StlOnlineViewFactory factory;
  return factory;
}

}  // namespace

void SetStlOnlineViewFactory(StlOnlineViewFactory factory) { Factory() = std::move(factory); }

bool HasStlOnlineView() { return static_cast<bool>(Factory()); }

CSTLEditorFrame::CSTLEditorFrame(CSTLDoc* doc, QWidget* editor) : CChildFrame(doc, nullptr) {
  auto* box = new QWidget(this);
  layout_ = new QVBoxLayout(box);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  bar_ = new QToolBar(box);
  bar_->setObjectName("548");
  QFont bold = bar_->font();
  bold.setBold(true);
  // Status, error, step and mode, each in a band of its own.
  const struct {
    const char* id;
    int width;
    bool bold;
  } fields[4] = {{"34062", 90, true}, {"59393", 180, false}, {"59395", 165, true}, {"59396", 165, true}};
  for (int i = 0; i < 4; ++i) {
    labels_[i] = new QLabel(bar_);
    labels_[i]->setObjectName(fields[i].id);
    if (fields[i].bold) labels_[i]->setFont(bold);
    // The status field holds its longest text whole in this desktop's bold font.
    const int longest = i == 0 ? QFontMetrics(bold).horizontalAdvance("<access error>") + 8 : 0;
    labels_[i]->setFixedWidth(std::max(fields[i].width, longest));
    bands_[i] = bar_->addWidget(labels_[i]);
    bands_[i]->setVisible(fields_.BandVisible(static_cast<StlOnlineFields::Field>(i)));
  }
  bar_->hide();
  layout_->addWidget(bar_);
  setWidget(box);
  SetActiveView(editor);
}

// Taking a widget out of the layout neither hides nor deletes it; that is left to whoever replaces
// the view.
void CSTLEditorFrame::SetActiveView(QWidget* view) {
  if (view_) layout_->removeWidget(view_);
  view_ = view;
  if (view_) layout_->addWidget(view_, 1);
}

bool CSTLEditorFrame::EditorActive() const { return dynamic_cast<CSTLEditor*>(view_) != nullptr; }

bool CSTLEditorFrame::ShowEditor() { return Switch(false); }

bool CSTLEditorFrame::ShowOnline() { return HasStlOnlineView() && Switch(true); }

bool CSTLEditorFrame::Switch(bool online) {
  // Going online needs the editor to be showing, and going back needs it not to be, so asking for
  // the current view returns false.
  if (EditorActive() != online) return false;
  auto* doc = static_cast<CSTLDoc*>(Document());
  if (!doc) return false;
  QWidget* old = view_;
  int pos = 0, range = 0;
  // Read before ReplaceView, while the old view is still in place; a view that cannot scroll
  // leaves 0 and 0, which maps to the top.
  if (auto* s = dynamic_cast<StlScrollable*>(old)) {
    pos = s->ScrollPos();
    range = s->ScrollRange();
  }
  ViewClass cls;
  if (online) {
    cls.is = [](QWidget* w) { return w && !dynamic_cast<CSTLEditor*>(w); };
    cls.create = [this](CDocument* d) { return Factory()(*static_cast<CSTLDoc*>(d), *this); };
  } else {
    cls.is = [](QWidget* w) { return dynamic_cast<CSTLEditor*>(w) != nullptr; };
    cls.create = [](CDocument* d) { return static_cast<CSTLDoc*>(d)->CreateView(); };
  }
  QWidget* now = ReplaceView(cls);
  if (now == old) return false;
  if (online) doc->DropEditor();
  if (auto* s = dynamic_cast<StlScrollable*>(now)) s->ScrollTo(MapScrollPosition(pos, range, s->ScrollRange()));
  bar_->setVisible(online);
  WindowHost& app = Host();
  if (WindowFrame* main = app.MainFrame()) {
    if (online) {
      if (app.Settings().GetStlHideShortcutBar() != 0) main->HideStlShortcutsForNow();
    } else if (main->Mdi()->activeSubWindow() == this) {
      // A frame that is not the active child window leaves the shortcuts as they are.
      main->ShowMarkedStlShortcuts();
    }
  }
  now->setFocus();
  UpdateTitle();
  return true;
}

void CSTLEditorFrame::SetField(StlOnlineFields::Field f, const std::string& text) {
  if (!fields_.Set(f, text)) return;
  labels_[f]->setText(platui::AnsiToQString(text));
  bands_[f]->setVisible(fields_.BandVisible(f));
}

std::string CSTLEditorFrame::FrameTitle() const {
  std::string t = CChildFrame::FrameTitle();
  if (EditorActive() || !Document()) return t;
  return StlOnlineTitle(t, Str(str::kOnlineTitle), Host().Settings().GetCIConnection());
}

}  // namespace ws
