/*
 * Holds the Qt helpers the configurator windows are built from: message boxes driven by numeric
 * flags, captions replaced through the text list, grids filled cell by cell, and help lookup by a
 * context number. A window is built with language keys as captions and then passed once through
 * TranslateForm, because the keys are overwritten in place. Help contexts live as a dynamic
 * property on the widgets, so the F1 key of a dialog and the click mode both find them by walking
 * up the parents. The click mode is a single application-wide event filter that removes itself
 * after one key press or click.
 */
#include "common_views.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "plat/resources.h"
#include "plat/shell.h"
#include "plat/text.h"
#include "platui/ansi.h"
#include "platui/app.h"

namespace bcviews {

// The flags carry two independent fields: the low four bits choose the buttons, the next four the
// icon. 36 is 32 + 4, a question with Yes and No. An unlisted button value falls back to OK alone,
// an unlisted icon value shows none.
int QtPrompter::ShowBox(const std::string& caption, const std::string& text, int flags) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(Q(caption));
  box.setText(Q(text));
  switch (flags & 0xF0) {
    case 16: box.setIcon(QMessageBox::Critical); break;
    case 32: box.setIcon(QMessageBox::Question); break;
    case 48: box.setIcon(QMessageBox::Warning); break;
    case 64: box.setIcon(QMessageBox::Information); break;
  }
  switch (flags & 0x0F) {
    case 1: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case 3: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case 4: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  switch (box.exec()) {
    case QMessageBox::Cancel: return busconfig::kIdCancel;
    case QMessageBox::Yes: return busconfig::kIdYes;
    case QMessageBox::No: return busconfig::kIdNo;
    default: return busconfig::kIdOk;
  }
}

// Qt stacks override cursors, so repeated calls with the same value must not push or pop again.
// After true, true, false the cursor is back to normal.
void QtPrompter::SetBusyCursor(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

void UseLanguage(const busconfig::Services& services) {
  const plat::Language lang =
      plat::EqualNoCase(services.LanguageCode(), "D") ? plat::Language::German : plat::Language::English;
  // The access library loaded later takes its texts from the same setting.
  plat::SetLanguage(lang);
  platui::SetToolkitLanguage(lang);
}

void TranslateForm(QWidget& form, const busconfig::TextList& texts) {
  auto t = [&](const QString& key) {
    // A glyph the code page lacks (the step arrows) cannot be a key of the file: it stays as drawn.
    const std::string k = platui::QStringToAnsi(key);
    // Only a caption that survives the trip to ANSI and back unchanged is looked up.
    return Q(k) == key ? Q(texts.TextOf(k)) : key;
  };
  form.setWindowTitle(t(form.windowTitle()));
  for (auto* a : form.findChildren<QAction*>())
    if (!a->text().isEmpty()) a->setText(t(a->text()).replace('~', '&'));
  for (auto* m : form.findChildren<QMenu*>()) m->setTitle(t(m->title()).replace('~', '&'));
  for (auto* b : form.findChildren<QAbstractButton*>()) {
    if (!b->text().isEmpty()) b->setText(t(b->text()));
    if (!b->toolTip().isEmpty()) b->setToolTip(t(b->toolTip()));
  }
  for (auto* l : form.findChildren<QLabel*>())
    if (!l->text().isEmpty() && l->objectName() != "status") l->setText(t(l->text()));
}

// The widths repeat across the columns: {30, 60} over five columns gives 30, 60, 30, 60, 30. The
// list must not be empty, since its size is the divisor.
QTableWidget* MakeGrid(QWidget* parent, const char* name, int rows, int columns, const std::vector<int>& widths) {
  auto* g = new QTableWidget(rows, columns, parent);
  g->setObjectName(name);
  g->horizontalHeader()->hide();
  g->verticalHeader()->hide();
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionMode(QAbstractItemView::NoSelection);
  g->verticalHeader()->setDefaultSectionSize(17);
  QFont font = g->font();
  font.setPointSize(7);
  g->setFont(font);
  g->setWordWrap(false);
  g->setTextElideMode(Qt::ElideNone);
  for (int c = 0; c < columns; ++c) g->setColumnWidth(c, widths[static_cast<std::size_t>(c) % widths.size()]);
  // SetCell uses the item of a cell without a null check, so each cell needs one from the start.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) g->setItem(r, c, new QTableWidgetItem());
  return g;
}

void CarryEditors(QTableWidget* g) {
  g->setTabKeyNavigation(false);
  g->setFocusPolicy(Qt::NoFocus);
}

QWidget* MakeUpDown(QWidget* parent, const char* name, std::function<void(bool up)> clicked) {
  auto* pair = new QWidget(parent);
  pair->setObjectName(name);
  auto* v = new QVBoxLayout(pair);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  for (bool up : {true, false}) {
    auto* b = new QToolButton(pair);
    b->setObjectName(up ? "up" : "down");
    b->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
    b->setFixedSize(12, 10);
    b->setFocusPolicy(Qt::NoFocus);
    v->addWidget(b);
    QObject::connect(b, &QToolButton::clicked, pair, [clicked, up] { clicked(up); });
  }
  return pair;
}

// The row and column must lie inside the grid. The text colour is set along with the background,
// so it doesn't depend on the palette.
void SetCell(QTableWidget* g, int r, int c, const std::string& text, const QColor& colour) {
  auto* item = g->item(r, c);
  item->setText(Q(text));
  item->setBackground(colour);
  item->setForeground(Qt::black);
  item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void SetHelpContext(QWidget* w, int context) { w->setProperty("helpContext", context); }

// The walk also passes from a dialog to its parent window. A context of 0 set on a widget ends it
// just as any other value does; 0 also means none was found.
int HelpContextOf(const QWidget* w) {
  for (; w != nullptr; w = w->parentWidget()) {
    const QVariant v = w->property("helpContext");
    if (v.isValid()) return v.toInt();
  }
  return 0;
}

namespace {

class ContextHelp : public QObject {
 public:
  ContextHelp(QWidget* window, busconfig::Services& services, busconfig::Prompter& prompter)
      : window_(window), services_(services), prompter_(prompter) {
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    qApp->installEventFilter(this);
  }
  ~ContextHelp() override {
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
  }
  static ContextHelp*& Active() {
    static ContextHelp* active = nullptr;
    return active;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (type == QEvent::KeyPress) {
      End();
      return true;
    }
    // A mouse press reaches the native window object before the widget, so presses on non-widgets
    // pass through and the mode waits for the widget's own.
    if (type != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    const int context = window_ && w->window() == window_ ? HelpContextOf(w) : 0;
    // The mode ends before help is asked for, so that a box shown through the prompter gets its
    // clicks and keys.
    End();
    if (context != 0) services_.ShowHelp(prompter_, context);
    return true;
  }

 private:
  void End() {
    Active() = nullptr;
    // Deletion is deferred because this runs inside the object's own event filter.
    deleteLater();
    qApp->removeEventFilter(this);
  }
  QPointer<QWidget> window_;
  busconfig::Services& services_;
  busconfig::Prompter& prompter_;
};

}  // namespace

void EnterContextHelp(QWidget* window, busconfig::Services& services, busconfig::Prompter& prompter) {
  if (ContextHelp::Active() != nullptr || !services.HelpAvailable(prompter, plat::HelpViewerAvailable())) return;
  ContextHelp::Active() = new ContextHelp(window, services, prompter);
}

bool InContextHelp() { return ContextHelp::Active() != nullptr; }

void HelpDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_F1) {
    QDialog::keyPressEvent(event);
    return;
  }
  if (onHelp) onHelp(HelpContextOf(this));
  event->accept();
}

}  // namespace bcviews
