/*
 * Shows the online display as a tab sheet, one tab for a page of the model, and carries user input
 * back to that model. A page builds its grid of small drawn cells and boxes from the page's
 * caption, gives them control ids, and finds them again by those ids. Data flows one way: a model
 * change reaches the view's Refresh through the host object, and Refresh copies the active page's
 * rows into the widgets. Clicks, keys, scrolling and menu commands go to the model first and are
 * painted from it afterwards. The modify dialogs write into a struct that the caller passes in and
 * reads back once the dialog is accepted.
 */
#include "displayui/online_view.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QToolTip>
#include <QWheelEvent>

#include "core/project.h"
#include "core/settings.h"
#include "editors/alloclist.h"
#include "editors/project_glue.h"
#include "onlinedisplay/ci_display.h"
#include "onlinedisplay/user_page.h"
#include "editors/operand.h"
#include "panel/small_dialogs.h"
#include "panelui/goto_dialog.h"
#include "panelui/views.h"
#include "plat/resources.h"
#include "platui/context_menu.h"
#include "platui/widgets.h"
#include "platui/ansi.h"

namespace displayui {

using onlinedisplay::Page;
using onlinedisplay::Row;

namespace {

// Texts of the model are ANSI strings; they pass through here before Qt shows them.
QString Q(const std::string& s) { return platui::AnsiToQString(s); }
int Box(const std::string& text, unsigned flags) { return plat::MessageBox(text, "ZVK", flags); }

// kSigned, kUnsigned and kHex must stay consecutive: the command handlers take the display mode as
// id - kSigned, so kHex gives 32863 - 32861 = 2.
enum Cmd : unsigned {
  kUpdateSpeed = 32860, kSigned = 32861, kUnsigned = 32862, kHex = 32863, kModify = 32866, kGoto = 32868,
  kRefresh = 32870, kScan = 32871, kAssign = 32872, kClearForce = 32873, kEnableForce = 34033, kRefreshKey = 42011
};

// A negative id leaves the label without a control id, which suits headings that are not looked up
// later.
QLabel* Static(const std::string& text, int id = -1) {
  auto* l = new QLabel(Q(text));
  if (id >= 0) platui::SetControlId(l, id);
  return l;
}

// The signals are tied to QDialog's virtual accept and reject, so a dialog that overrides accept
// has its own version run. The box has no parent until the caller puts it into a layout.
QDialogButtonBox* Buttons(QDialog* d, const char* ok) {
  auto* b = new QDialogButtonBox;
  b->addButton(ok, QDialogButtonBox::AcceptRole);
  b->addButton(QDialogButtonBox::Cancel);
  QObject::connect(b, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return b;
}

// Three choices 1044, 1007 and 1069 in a row; checked is the one preset (-1 none).
QGroupBox* Choices(QWidget* parent, const char* title, std::array<const char*, 3> names, int checked,
                   QRadioButton* out[3]) {
  // The position in names is the value the dialogs store, so reordering the names changes what a
  // choice means. With checked at -1 no button is set, and the dialogs must cope with an empty
  // choice.
  auto* group = new QGroupBox(title, parent);
  auto* row = new QHBoxLayout(group);
  const int ids[3] = {1044, 1007, 1069};
  for (int i = 0; i < 3; ++i) {
    out[i] = new QRadioButton(names[static_cast<std::size_t>(i)]);
    platui::SetControlId(out[i], ids[i]);
    out[i]->setChecked(checked == i);
    row->addWidget(out[i]);
  }
  return group;
}

// "Modify", "Force" (1067) and "Cancel"; Force accepts with the force flag set.
QDialogButtonBox* ModifyButtons(QDialog* d, bool& forceFlag, QPushButton*& modify, QPushButton*& force) {
  auto* b = new QDialogButtonBox;
  modify = b->addButton("Modify", QDialogButtonBox::AcceptRole);
  force = b->addButton("Force", QDialogButtonBox::ActionRole);
  platui::SetControlId(force, 1067);
  b->addButton(QDialogButtonBox::Cancel);
  QObject::connect(b, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
  // A button with ActionRole does not raise accepted, so Force needs its own handler. The flag is
  // set before the virtual accept runs, and that accept also collects the entered value.
  QObject::connect(force, &QPushButton::clicked, d, [d, &forceFlag] {
    forceFlag = true;
    d->accept();
  });
  return b;
}

// Builds the two read-only lines the modify dialogs have in common and returns the form, to which
// a caller may add its own row.
QFormLayout* Head(const char* first, const std::string& a, const char* second, const std::string& b) {
  auto* f = new QFormLayout;
  f->addRow(first, Static(a, 1042));
  f->addRow(second, Static(b, 1040));
  return f;
}

// Operand and old value over the new value's edit (1041), then Modify and Cancel.
void NewValueLayout(QDialog* d, const std::string& operand, const std::string& oldValue, QLineEdit* edit) {
  platui::SetControlId(edit, 1041);
  auto* f = Head("Operand:", operand, "Old Value:", oldValue);
  f->addRow("New Value:", edit);
  auto* l = new QVBoxLayout(d);
  l->addLayout(f);
  l->addWidget(Buttons(d, "Modify"));
}

// A value cell drawn as a sunken field; a double click modifies it.
class ValueCell : public QWidget {
 public:
  ValueCell(int id, bool leftAligned, std::function<void(int)> modify)
      : id_(id), left_(leftAligned), modify_(std::move(modify)) {
    platui::SetControlId(this, id);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(64, 20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // Repaints only when the text or the enabled state differs, as a page pushes its cells again at
  // each refresh and most values may be unchanged.
  void Set(const onlinedisplay::Cell& c) {
    if (c.text != text_ || c.enabled != isEnabled()) {
      text_ = c.text;
      setEnabled(c.enabled);
      update();
    }
  }
  const std::string& Text() const { return text_; }
  // Wide enough for the longest text of the poll cycle; a string cell for a line of text.
  QSize sizeHint() const override {
    // The 14 and 8 pixels leave room for the frame and the text margins. The minimum of 64 by 20
    // wins for small fonts: a font 10 high asks for 18 and gets 20.
    const QFontMetrics fm(font());
    const int text = left_ ? fm.horizontalAdvance(QString(40, QLatin1Char('x'))) : fm.horizontalAdvance("<access error>");
    return QSize(std::max(minimumWidth(), text + 14), std::max(minimumHeight(), fm.height() + 8));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter g(this);
    const QPalette& p = palette();
    QRect r = rect();
    g.fillRect(r, isEnabled() ? p.color(QPalette::Base) : p.color(QPalette::Button));
    // Sunken frame: highlight, shadow, face, then a black line left and top.
    const QColor pens[3] = {p.color(QPalette::Light), p.color(QPalette::Dark), p.color(QPalette::Button)};
    // drawRect paints one pixel beyond the rectangle's width and height, hence the -1. Each round
    // then moves inward by one pixel: a cell of 64 by 20 leaves r at (3, 3) with 58 by 14 for the
    // black lines and the focus fill.
    for (const QColor& c : pens) {
      g.setPen(c);
      g.drawRect(r.adjusted(0, 0, -1, -1));
      r.adjust(1, 1, -1, -1);
    }
    g.setPen(Qt::black);
    g.drawLine(r.topLeft(), r.topRight());
    g.drawLine(r.topLeft(), r.bottomLeft());
    // The disabled state is tested before the focus, so a disabled cell is not drawn as selected.
    // The focus fill starts one pixel in and leaves the black lines visible.
    QColor text = p.color(QPalette::Text);
    if (!isEnabled()) {
      text = p.color(QPalette::Disabled, QPalette::Text);
    } else if (hasFocus()) {
      g.fillRect(r.adjusted(1, 1, 0, 0), p.color(QPalette::Highlight));
      text = p.color(QPalette::HighlightedText);
    }
    g.setPen(text);
    // The text is placed in the whole widget less 4 pixels at either side, not in the shrunken r,
    // so its position does not depend on the frame drawing.
    g.drawText(rect().adjusted(4, 0, -4, 0), (left_ ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter | Qt::TextSingleLine,
               Q(text_));
  }
  // Qt gives a disabled widget no mouse events, so a disabled cell does not ask for a change.
  void mouseDoubleClickEvent(QMouseEvent*) override { modify_(id_); }

 private:
  int id_;
  bool left_;
  std::function<void(int)> modify_;
  std::string text_;
};

// A bit or status box drawn as a small square; a click toggles it.
class BitBox : public QWidget {
 public:
  BitBox(int id, std::function<void(int)> clicked) : id_(id), clicked_(std::move(clicked)) {
    platui::SetControlId(this, id);
    setFixedSize(14, 14);
    setFocusPolicy(Qt::ClickFocus);
  }
  // The state comes from the model alone; a click does not change checked_ directly.
  void Set(const onlinedisplay::Box& b) {
    if (b.checked != checked_ || b.enabled != isEnabled()) {
      checked_ = b.checked;
      setEnabled(b.enabled);
      update();
    }
  }
  bool Checked() const { return checked_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter g(this);
    const QPalette& p = palette();
    // In the fixed 14 by 14 box this gives (1, 1) with 11 by 11, whose outline covers pixels 1 to
    // 12. The mark below fills pixels 4 to 9, which leaves a gap of two pixels on all sides.
    const QRect r = rect().adjusted(1, 1, -2, -2);
    g.fillRect(r, isEnabled() ? p.color(QPalette::Base) : p.color(QPalette::Button));
    g.setPen(p.color(QPalette::Dark));
    g.drawRect(r);
    if (checked_) g.fillRect(r.adjusted(3, 3, -2, -2), isEnabled() ? QColor(0, 110, 0) : p.color(QPalette::Dark));
  }
  // Acts on the release, so a press can still be called off by moving out of the box before
  // letting go.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->pos())) clicked_(id_);
  }

 private:
  int id_;
  std::function<void(int)> clicked_;
  bool checked_ = false;
};

// The programs' status list: it says when it is open, so replies leave its selection.
class StatusList : public QComboBox {
 public:
  explicit StatusList(std::function<void(bool)> dropped) : dropped_(std::move(dropped)) {}
  // The flag goes up before the popup opens and comes down after it has closed, so there is no
  // moment in between when a refresh could move the selection under the user.
  void showPopup() override {
    dropped_(true);
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    dropped_(false);
  }

 protected:
  // The combo box takes a context menu request and does nothing with it; the page's menu
  // is the list's.
  void contextMenuEvent(QContextMenuEvent* e) override { e->ignore(); }

 private:
  std::function<void(bool)> dropped_;
};

// The modify dialogs the window shows.
class ScreenDialogs : public onlinedisplay::ModifyDialogs {
 public:
  explicit ScreenDialogs(QWidget* parent) : parent_(parent) {}
  bool Bit(onlinedisplay::BitDialog& d) override { return CModifyBitDlg(d, parent_).exec() == QDialog::Accepted; }
  bool Operand(onlinedisplay::OperandDialog& d) override { return CModifyOperandDlg(d, parent_).exec() == QDialog::Accepted; }
  bool Program(onlinedisplay::ProgramDialog& d) override { return CModifyProgramDlg(d, parent_).exec() == QDialog::Accepted; }
  bool String(onlinedisplay::StringDialog& d) override { return CModifyStringDlg(d, parent_).exec() == QDialog::Accepted; }
  bool Timer(onlinedisplay::TimerDialog& d) override { return CModifyTimerDlg(d, parent_).exec() == QDialog::Accepted; }
  bool TimerWord(onlinedisplay::TimerWordDialog& d) override {
    return CModifyTimerWordDlg(d, parent_).exec() == QDialog::Accepted;
  }

 private:
  QWidget* parent_;
};

bool IsWordPage(const std::string& c) { return c == "Inputs" || c == "Outputs" || c == "Flag Words"; }
// The pages are told apart by their captions, so these strings must match the model's exactly. A
// page named here gets a value and sixteen bit boxes in a row; the click handler, the layout and
// the control lookup all rely on the same answer.
bool HasBitRows(const std::string& c) { return IsWordPage(c) || c == "User defined" || c == "Tarvo Fieldbus"; }

}  // namespace

// The result keeps the parent pointer without owning it, so the parent must outlive it.
std::unique_ptr<onlinedisplay::ModifyDialogs> MakeScreenDialogs(QWidget* parent) {
  return std::make_unique<ScreenDialogs>(parent);
}

// ---- Dialogs -------------------------------------------------------------------------------------

CModifyBitDlg::CModifyBitDlg(onlinedisplay::BitDialog& d, QWidget* parent) : QDialog(parent), d_(d) {
  setWindowTitle("Modify Bit");
  QRadioButton* b[3];
  QGroupBox* group = Choices(this, "New Value:", {"OFF", "ON", "N"}, d.choice, b);
  // The button order fixes the stored choice: 0 for OFF, 1 for ON and 2 for N.
  off = b[0], on = b[1], release = b[2];
  for (QRadioButton* r : b) connect(r, &QRadioButton::clicked, this, [this] { Update(); });
  QDialogButtonBox* buttons = ModifyButtons(this, d_.force, modify, force);
  force->setEnabled(d.ForceEnabled());
  release->setEnabled(d.ReleaseEnabled());
  auto* l = new QVBoxLayout(this);
  l->addLayout(Head("Operand:", d.operand, "Old Value:", d.oldValue));
  l->addWidget(group);
  l->addWidget(buttons);
  // Runs last, because it needs the three radio buttons and the Modify button to exist. It sets
  // the first state of Modify from the preset choice.
  Update();
}

// The choice is stored first, then ModifyEnabled() is asked about the new state. Without a checked
// button the choice is -1.
void CModifyBitDlg::Update() {
  d_.choice = off->isChecked() ? 0 : on->isChecked() ? 1 : release->isChecked() ? 2 : -1;
  modify->setEnabled(d_.ModifyEnabled());
}

// clicked is not raised when a button is checked by code, so the choice is read once more before
// the dialog closes. Force comes through here as well.
void CModifyBitDlg::accept() {
  Update();
  QDialog::accept();
}

CModifyOperandDlg::CModifyOperandDlg(onlinedisplay::OperandDialog& d, QWidget* parent) : QDialog(parent), d_(d) {
  setWindowTitle("Modify Operand");
  edit = new QLineEdit(Q(d.newValue));
  platui::SetControlId(edit, 1041);
  hint = Static("Enter 'N' to unforce the operand.", 1068);
  QDialogButtonBox* buttons = ModifyButtons(this, d_.force, modify, force);
  force->setEnabled(d.ForceEnabled());
  hint->setEnabled(d.HintEnabled());
  auto* f = Head("Operand:", d.operand, "Old Value:", d.oldValue);
  f->addRow("New Value:", edit);
  auto* l = new QVBoxLayout(this);
  l->addLayout(f);
  l->addWidget(hint);
  l->addWidget(buttons);
  // With the old entry selected, the first key typed replaces it.
  edit->selectAll();
}

// Modify and Force both end here, so the text is taken over either way. Cancel does not, and
// leaves newValue as it was.
void CModifyOperandDlg::accept() {
  d_.newValue = platui::QStringToAnsi(edit->text());
  QDialog::accept();
}

CModifyProgramDlg::CModifyProgramDlg(onlinedisplay::ProgramDialog& d, QWidget* parent) : QDialog(parent), d_(d) {
  setWindowTitle("Modify Program");
  // The checked index is the action: 0 for STOP, 1 for BREAK and 2 for RUN.
  QGroupBox* group = Choices(this, "Action:", {"STOP", "BREAK", "RUN"}, d.action, actions);
  auto* l = new QVBoxLayout(this);
  l->addLayout(Head("Program:", d.program, "Status:", d.status));
  l->addWidget(group);
  l->addWidget(Buttons(this, "OK"));
}

// Starts from -1, so OK without a checked button is accepted with an action of -1, which the
// caller has to expect.
void CModifyProgramDlg::accept() {
  d_.action = -1;
  for (int i = 0; i < 3; ++i)
    if (actions[i]->isChecked()) d_.action = i;
  QDialog::accept();
}

CModifyTimerDlg::CModifyTimerDlg(onlinedisplay::TimerDialog& d, QWidget* parent) : QDialog(parent), d_(d) {
  setWindowTitle("Modify Timer");
  QGroupBox* group = Choices(this, "New Mode:", {"T", "TON", "TOFF"}, d.mode, modes);
  for (QRadioButton* r : modes) connect(r, &QRadioButton::clicked, this, [this] { Update(); });
  auto* buttons = new QDialogButtonBox;
  start = buttons->addButton("Start", QDialogButtonBox::AcceptRole);
  stop = buttons->addButton("Stop", QDialogButtonBox::ActionRole);
  platui::SetControlId(stop, 1008);
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Naming QDialog::accept directly skips this class's own accept, which would refuse to close
  // while Start is disabled. Stopping a timer therefore needs no mode to be chosen.
  connect(stop, &QPushButton::clicked, this, [this] {
    d_.stop = true;
    QDialog::accept();
  });
  auto* l = new QVBoxLayout(this);
  l->addLayout(Head("Operand:", d.operand, "Old Value:", d.oldValue));
  l->addWidget(group);
  l->addWidget(buttons);
  Update();
}

// The mode must be up to date before StartEnabled() is asked. It is 0, 1 or 2 in the order of the
// buttons, or -1 if none is checked.
void CModifyTimerDlg::Update() {
  d_.mode = -1;
  for (int i = 0; i < 3; ++i)
    if (modes[i]->isChecked()) d_.mode = i;
  start->setEnabled(d_.StartEnabled());
}

// Checks again on its own rather than relying on the Start button's state; while starting is not
// allowed the dialog stays open.
void CModifyTimerDlg::accept() {
  Update();
  if (d_.StartEnabled()) QDialog::accept();
}

CModifyTimerWordDlg::CModifyTimerWordDlg(onlinedisplay::TimerWordDialog& d, QWidget* parent) : QDialog(parent), d_(d) {
  setWindowTitle("Modify Timer");
  edit = new QLineEdit(Q(d.newValue));
  NewValueLayout(this, d.operand, d.oldValue, edit);
}

// The text is stored before Accept() judges it. A refused value brings up the range message and
// leaves the dialog open with the text selected for retyping, so newValue may hold a refused text
// until the next try or a cancel.
void CModifyTimerWordDlg::accept() {
  d_.newValue = platui::QStringToAnsi(edit->text());
  if (!d_.Accept()) {
    Box(onlinedisplay::TimerWordDialog::RangeText(), plat::MB_OK | plat::MB_ICONEXCLAMATION);
    edit->setFocus();
    edit->selectAll();
    return;
  }
  QDialog::accept();
}

CModifyStringDlg::CModifyStringDlg(onlinedisplay::StringDialog& d, QWidget* parent) : QDialog(parent), d_(d) {
  setWindowTitle("Modify String");
  // Runs before the edit is filled, so the edit shows newValue as this call leaves it. The accept
  // method repeats the call on the typed text.
  d_.Exchanged();
  edit = new QLineEdit(Q(d.newValue));
  // The limit also cuts a preset text that is longer, not just further typing.
  edit->setMaxLength(static_cast<int>(onlinedisplay::kMaxStringValue));
  NewValueLayout(this, d.operand, d.oldValue, edit);
}

void CModifyStringDlg::accept() {
  d_.newValue = platui::QStringToAnsi(edit->text());
  d_.Exchanged();
  QDialog::accept();
}

// ---- The view ------------------------------------------------------------------------------------

class ViewHost : public onlinedisplay::DisplayHost {
 public:
  explicit ViewHost(COnlineView& v) : view_(v) {}
  int Message(const std::string& text, unsigned flags) override { return Box(text, flags); }
  void Changed() override { view_.Refresh(); }
  // Tells whether the user can't see the view. Inside an MDI area that means its subwindow is
  // minimized, or another visible one is maximized and active over it; partial overlap does not
  // count. Without a subwindow, the minimized state of the top window decides.
  bool Covered() const {
    QMdiSubWindow* sub = nullptr;
    for (QWidget* p = &view_; p && !sub; p = p->parentWidget()) sub = qobject_cast<QMdiSubWindow*>(p);
    if (!sub) return view_.window()->isMinimized();
    if (sub->isMinimized()) return true;
    if (QMdiArea* area = sub->mdiArea())
      for (QMdiSubWindow* other : area->subWindowList())
        if (other != sub && other->isMaximized() && other->isVisible() && area->activeSubWindow() == other) return true;
    return false;
  }

 private:
  COnlineView& view_;
};

// dialogs may be null, in which case the view makes and owns the screen dialogs; a pointer passed
// in is borrowed and must outlive the view.
COnlineView::COnlineView(onlinedisplay::ModifyDialogs* dialogs, QWidget* parent)
    : QWidget(parent), host_(std::make_unique<ViewHost>(*this)) {
  if (!dialogs) {
    screenDialogs_ = std::make_unique<ScreenDialogs>(this);
    dialogs = screenDialogs_.get();
  }
  dialogs_ = dialogs;
  // The context's functions may be unset. The display then gets null settings, an empty connection
  // name and an interval of 0.
  const panelui::OnlineContext& c = panelui::GetOnlineContext();
  core::ProgramSettings* settings = c.settings ? c.settings() : nullptr;
  int interval = 0;
  if (settings) settings->GetOnlineRefreshInterval(interval);
  // The display refers to the host and the dialogs, so both have to exist before it. Until this
  // line finishes ci_ is null, a case Refresh checks for.
  ci_ = std::make_unique<onlinedisplay::CiDisplay>(*host_, *dialogs_, settings, c.owner, c.connection ? c.connection() : "",
                                             interval, editors::DisplayNotation());
  ci_->SetCoveredCheck([this] { return host_->Covered(); });
  setWindowTitle("Online Display");
  sheet_ = new QTabWidget;
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(sheet_);
  onlinedisplay::OnlineDisplay& m = ci_->Display();
  // Tabs are added in the model's order, which makes a tab index, a page index and a position in
  // pages_ the same number.
  for (int i = 0; i < m.PageCount(); ++i) {
    auto* p = new COnlinePg(*this, m, i);
    pages_.push_back(p);
    sheet_->addTab(p, Q(m.PageAt(i).Caption()));
  }
  // Connected after the tabs are in, because adding the first tab already raises currentChanged
  // and would activate page 0 before the display is opened. The index is -1 when the sheet has no
  // current tab.
  connect(sheet_, &QTabWidget::currentChanged, this, [this](int i) {
    if (i >= 0 && ci_) ci_->Display().ActivatePage(i);
  });
}

// The tab is stored first, since that reads the sheet's current index.
COnlineView::~COnlineView() {
  StoreTab();
  // The pages go before the display they show: a status list whose popup is open tells its
  // page, as it closes with it, that it is closed.
  delete sheet_;
  sheet_ = nullptr;
  ci_.reset();
}

// Once, while the project is still open: the frame closes before the project does at the exit.
void COnlineView::StoreTab() {
  // A view whose InitialUpdate has not run stores nothing, so the tab saved earlier is kept.
  // Closing and destruction both call this, and the first call wins.
  if (!initialised_ || tabStored_) return;
  tabStored_ = true;
  onlinedisplay::StoreOnlineTab(sheet_->currentIndex());
}

void COnlineView::closeEvent(QCloseEvent* e) {
  StoreTab();
  QWidget::closeEvent(e);
}

QSize COnlineView::sizeHint() const {
  // The sheet's own hint cuts a long tab row; the tab bar's is the whole row.
  const QSize sheet = sheet_->sizeHint();
  const int frame = sheet_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, sheet_);
  // The wider of the two hints is taken. For example, with a sheet of 500, a tab bar of 600 and a
  // frame of 2, the width is 600 + 4 + 4 = 608.
  return QSize(std::max(sheet.width(), sheet_->tabBar()->sizeHint().width() + 2 * frame + 4), sheet.height());
}

// Works only when the view sits directly in an MDI subwindow. A maximized or minimized one keeps
// its state, and the size never exceeds the visible part of the area.
void COnlineView::FitFrame() {
  QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (!sub || sub->isMaximized() || sub->isMinimized()) return;
  QSize size = sub->sizeHint();
  if (QMdiArea* area = sub->mdiArea()) size = size.boundedTo(area->viewport()->size());
  sub->resize(size);
}

// Null once the display is gone, so callers must check the result.
onlinedisplay::OnlineDisplay* COnlineView::Model() { return ci_ ? &ci_->Display() : nullptr; }

COnlinePg* COnlineView::PageWidget(int index) const {
  // An index out of range gives null, which also covers a model without an active page.
  return index >= 0 && index < static_cast<int>(pages_.size()) ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

void COnlineView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!initialised_) InitialUpdate();
}

// Opens the display on the stored tab and shows the first data. The first show event calls it, and
// an earlier direct call makes that one do nothing.
bool COnlineView::InitialUpdate() {
  if (initialised_) return true;
  // Set before opening, so a show event that arrives meanwhile does not open the display again. A
  // later call returns true even if the first one failed.
  initialised_ = true;
  const int tab = onlinedisplay::StoredOnlineTab();
  if (!ci_->Open(tab)) {
    panelui::CloseHolder(this);
    return false;
  }
  // The page is already active in the model, so the signal is blocked to avoid activating it a
  // second time. The index comes from the model after opening and not from the stored tab, as the
  // two may differ.
  QSignalBlocker block(sheet_);
  sheet_->setCurrentIndex(ci_->Display().ActivePage());
  Refresh();
  // Comes after Refresh, so the size hint takes account of the texts now shown.
  FitFrame();
  return true;
}

// Repaints the active page and the title only. A hidden page keeps its old contents until it is
// the active one at a later refresh.
void COnlineView::Refresh() {
  if (!ci_) return;
  onlinedisplay::OnlineDisplay& m = ci_->Display();
  if (COnlinePg* p = PageWidget(m.ActivePage())) p->Refresh();
  const panelui::OnlineContext& c = panelui::GetOnlineContext();
  const QString title =
      Q(onlinedisplay::OnlineFrameTitle(m.PageAt(m.ActivePage()).Title(), c.connection ? c.connection() : ""));
  if (windowTitle() != title) setWindowTitle(title);
}

// Returns true for the ids it knows, even when the command is disabled and nothing happens, and
// false for others. The interval is set through static calls, so it isn't tied to this one view.
bool COnlineView::OnCommand(unsigned id) {
  onlinedisplay::OnlineDisplay& m = ci_->Display();
  switch (id) {
    case kUpdateSpeed: {
      const panelui::OnlineContext& c = panelui::GetOnlineContext();
      panelui::CUpdateSpeedDlg d(onlinedisplay::CiDisplay::RefreshInterval(), c.settings ? c.settings() : nullptr, this);
      if (d.exec() == QDialog::Accepted) onlinedisplay::CiDisplay::SetRefreshInterval(d.Interval());
      return true;
    }
    case kSigned: case kUnsigned: case kHex:
      if (m.DisplayModeEnabled()) m.SetDisplayMode(static_cast<int>(id - kSigned));
      return true;
    case kModify: m.ModifySelected(); return true;
    case kGoto: {
      // Asked here too, since a command need not have come from a menu entry that was greyed
      // beforehand. The dialog gets the scroll position and its limits.
      if (!m.GotoEnabled()) return true;
      const onlinedisplay::Scroll& s = m.PageAt(m.ActivePage()).ScrollBar();
      panelui::CGotoDlg d(m.GotoLabel(), s.pos, s.min, s.max, this);
      if (d.exec() == QDialog::Accepted) m.Goto(d.Number());
      return true;
    }
    case kRefresh: case kRefreshKey: m.Refresh(); return true;
    // The two commands share one call; the flag is true for the assigning one.
    case kScan: case kAssign: m.Scan(id == kAssign); return true;
    case kClearForce: m.ClearForceTable(); return true;
    case kEnableForce: m.ToggleForceTable(); return true;
    default: return false;
  }
}

// Must know the same ids as OnCommand. The context menu takes its enabled and checked states from
// here.
bool COnlineView::OnUpdateCommand(platui::CmdUI& ui) {
  onlinedisplay::OnlineDisplay& m = ci_->Display();
  switch (ui.id) {
    case kUpdateSpeed: ui.Enable(true); return true;
    case kSigned: case kUnsigned: case kHex:
      ui.Enable(m.DisplayModeEnabled());
      ui.SetCheck(m.DisplayMode() == static_cast<int>(ui.id - kSigned));
      return true;
    case kModify: ui.Enable(m.ModifyEnabled()); return true;
    case kGoto: ui.Enable(m.GotoEnabled()); return true;
    case kRefresh: case kRefreshKey: ui.Enable(m.RefreshEnabled()); return true;
    case kScan: case kAssign: ui.Enable(m.ScanEnabled()); return true;
    case kClearForce: ui.Enable(m.ForceCommandsEnabled()); return true;
    case kEnableForce:
      // The state has three values: -1 disables the entry, 1 checks it, and anything else leaves
      // it unchecked.
      ui.Enable(m.ForceCommandsEnabled() && m.ForceTableState() != -1);
      ui.SetCheck(m.ForceTableState() == 1);
      return true;
    default: return false;
  }
}

// ---- A page --------------------------------------------------------------------------------------

COnlinePg::COnlinePg(COnlineView& view, onlinedisplay::OnlineDisplay& model, int index)
    : view_(view), model_(model), index_(index) {
  onlinedisplay::Page& page = this->Page();
  const std::string& caption = page.Caption();
  // The control is selected first because ModifySelected takes no argument and works on the
  // selection.
  auto modify = [this](int id) {
    model_.SetSelectedControl(id);
    model_.ModifySelected();
  };
  // Finds the model's box behind a control id. On pages with bit rows BitOf supplies row and bit;
  // elsewhere the id counts rows, so kBitBox + 3 is the status of row 3. An id that fits neither,
  // or a disabled box, is ignored.
  auto click = [this](int id) {
    onlinedisplay::Page& p = Page();
    Row* row = nullptr;
    onlinedisplay::Box* box = nullptr;
    if (auto bit = p.BitOf(id); bit && HasBitRows(p.Caption())) {
      row = &p.Rows()[static_cast<std::size_t>(bit->first)];
      box = &row->bits[static_cast<std::size_t>(bit->second)];
    } else if (id - onlinedisplay::kBitBox < 10) {
      box = &p.Rows()[static_cast<std::size_t>(id - onlinedisplay::kBitBox)].status;
    }
    if (!box || !box->enabled) return;
    // The model's box is flipped before OnClick, which receives just the id, and the refresh then
    // paints whatever state the model has settled on.
    box->checked = !box->checked;
    p.OnClick(id);
    Refresh();
  };
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(3);
  const int rows = static_cast<int>(page.Rows().size());
  if (caption == "Registers") {
    for (int r = 0; r < rows; ++r) {
      const int col = (r / 10) * 2, line = r % 10;
      grid->addWidget(Static("", onlinedisplay::kLabel + r), line, col);
      grid->addWidget(new ValueCell(onlinedisplay::kValue + r, false, modify), line, col + 1);
    }
  } else {
    int line = 0;
    auto header = [&](std::vector<const char*> heads) {
      for (std::size_t i = 0; i < heads.size(); ++i) grid->addWidget(Static(heads[i]), 0, static_cast<int>(i) + 1);
      line = 1;
    };
    if (caption == "Counters") header({"Status:", "Value:", "Preset:"});
    if (caption == "Timers") header({"Status:", "Value [s]:", "Preset [s]:", "Mode:"});
    if (caption == "Programs") header({"Status:", "Step:", "CMP:", "Step:"});
    if (HasBitRows(caption)) {
      grid->addWidget(Static("Value"), 0, 1);
      // The headings run from 15 down to 0, so the box with index 0 in a row stands under 15 and
      // the one with index 15 under 0.
      for (int c = 0; c < 16; ++c) grid->addWidget(Static(std::to_string(15 - c)), 0, 2 + c, Qt::AlignHCenter);
      line = 1;
    }
    for (int r = 0; r < rows; ++r, ++line) {
      if (caption == "User defined") {
        // The button carries the id a label would have, so the later lookup and the refresh treat
        // both alike.
        auto* b = new QPushButton("...");
        platui::SetControlId(b, onlinedisplay::kLabel + r);
        connect(b, &QPushButton::clicked, this, [this, r] { EditUserOperand(r); });
        grid->addWidget(b, line, 0);
      } else {
        grid->addWidget(Static("", onlinedisplay::kLabel + r), line, 0);
      }
      if (HasBitRows(caption)) {
        grid->addWidget(new ValueCell(onlinedisplay::kValue + r, false, modify), line, 1);
        // Sixteen ids to a row: row 2, box 5 has kBitBox + 37.
        for (int c = 0; c < 16; ++c) grid->addWidget(new BitBox(onlinedisplay::kBitBox + 16 * r + c, click), line, 2 + c);
      } else if (caption == "Counters" || caption == "Timers") {
        grid->addWidget(new BitBox(onlinedisplay::kBitBox + r, click), line, 1, Qt::AlignHCenter);
        grid->addWidget(new ValueCell(onlinedisplay::kValue + r, false, modify), line, 2);
        grid->addWidget(new ValueCell(onlinedisplay::kValue2 + r, false, modify), line, 3);
        if (caption == "Timers") grid->addWidget(Static("", onlinedisplay::kValue3 + r), line, 4);
      } else if (caption == "Strings") {
        grid->addWidget(new ValueCell(onlinedisplay::kValue + r, true, modify), line, 1);
      } else if (caption == "Programs") {
        auto* list = new StatusList([this, r](bool open) { Page().Rows()[static_cast<std::size_t>(r)].listDropped = open; });
        // The order of the items is the meaning of the row's list index, so it must not change on
        // its own.
        for (const char* s : {"inactive", "stopped", "active"}) list->addItem(s);
        platui::SetControlId(list, onlinedisplay::kBitBox + r);
        // activated is raised by the user's choice and not by setCurrentIndex, so a refresh that
        // moves the selection does not send a command.
        connect(list, QOverload<int>::of(&QComboBox::activated), this,
                [this, r](int i) { Page().OnListSelect(onlinedisplay::kBitBox + r, i); });
        grid->addWidget(list, line, 1);
        // The ids step by ten from one column to the next: column 1 of row 4 has kValue + 14. This
        // leaves room for at most ten rows.
        for (int k = 0; k < 3; ++k) grid->addWidget(Static("", onlinedisplay::kValue + 10 * k + r), line, 2 + k);
      }
    }
  }
  // An empty row after the last one takes the spare height, which keeps the rows together at the
  // top.
  grid->setRowStretch(grid->rowCount(), 1);
  bar_ = new QScrollBar(Qt::Vertical);
  // Qt's slider actions are translated into the model's scroll codes, and the model decides what
  // they do. Actions raised while Refresh sets up the bar are not the user's and are dropped.
  connect(bar_, &QScrollBar::actionTriggered, this, [this](int action) {
    if (updating_) return;
    using onlinedisplay::ScrollCode;
    ScrollCode code = ScrollCode::EndScroll;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: code = ScrollCode::LineDown; break;
      case QAbstractSlider::SliderSingleStepSub: code = ScrollCode::LineUp; break;
      case QAbstractSlider::SliderPageStepAdd: code = ScrollCode::PageDown; break;
      case QAbstractSlider::SliderPageStepSub: code = ScrollCode::PageUp; break;
      case QAbstractSlider::SliderToMinimum: code = ScrollCode::Top; break;
      case QAbstractSlider::SliderToMaximum: code = ScrollCode::Bottom; break;
      case QAbstractSlider::SliderMove: code = ScrollCode::Thumb; break;
      default: return;
    }
    model_.Scrolled(code, bar_->sliderPosition());
    // The signal arrives before the bar takes over its new value, so the position set here is the
    // one it ends up with. The model thereby has the last word on where the thumb stands.
    bar_->setSliderPosition(Page().ScrollBar().pos);
  });
  // The grid's widgets become children of the page when the grid joins this layout, so the lookup
  // by id below has to come after it.
  auto* h = new QHBoxLayout(this);
  h->addLayout(grid, 1);
  h->addWidget(bar_);
  // The controls of each row, found once: a refresh runs at every reply.
  controls_.resize(page.Rows().size());
  const bool bitRows = HasBitRows(caption);
  for (std::size_t r = 0; r < controls_.size(); ++r) {
    const int ri = static_cast<int>(r);
    RowControls& w = controls_[r];
    w.label = platui::Control(this, onlinedisplay::kLabel + ri);
    // The registers' thirty cells are 1550 + r, one a row.
    const int cells = caption == "Registers" ? 1 : 3;
    for (int k = 0; k < cells; ++k) w.cells[static_cast<std::size_t>(k)] = platui::Control(this, onlinedisplay::kValue + 10 * k + ri);
    if (bitRows)
      for (int c = 0; c < 16; ++c) w.bits[static_cast<std::size_t>(c)] = platui::Control(this, onlinedisplay::kBitBox + 16 * ri + c);
    else
      w.status = platui::Control(this, onlinedisplay::kBitBox + ri);
  }
  Refresh();
}

// Looked up by index at each use, so the page widget holds no pointer into the model's pages.
onlinedisplay::Page& COnlinePg::Page() const { return model_.PageAt(index_); }

void COnlinePg::Refresh() {
  updating_ = true;
  onlinedisplay::Page& p = Page();
  const onlinedisplay::Scroll& s = p.ScrollBar();
  // The range goes first, because the bar clamps a value to the range it has at that moment.
  bar_->setRange(s.min, s.Limit());
  bar_->setPageStep(s.page);
  bar_->setValue(s.pos);
  const bool strings = p.Caption() == "Strings";
  // Stops at the shorter of the two lists, as the controls were counted once at construction.
  for (std::size_t r = 0; r < p.Rows().size() && r < controls_.size(); ++r) {
    const Row& row = p.Rows()[r];
    RowControls& w = controls_[r];
    // A row's first control is either a label or a button, and the cast that does not fit gives
    // null. Texts are set only when they differ, which spares needless repaints.
    if (auto* l = qobject_cast<QLabel*>(w.label); l && l->text() != Q(row.label)) l->setText(Q(row.label));
    if (auto* b = qobject_cast<QPushButton*>(w.label); b && b->text() != Q(row.label)) b->setText(Q(row.label));
    for (std::size_t k = 0; k < 3; ++k) {
      if (auto* cell = dynamic_cast<ValueCell*>(w.cells[k])) {
        // A copy, so the model's text stays as it is. The search resumes after the "&" that was
        // kept, so "A&&B" becomes "A&B" and "A&&&&B" becomes "A&&B".
        onlinedisplay::Cell shown = row.cells[k];
        // The strings page doubles "&" for the classic static text; drawn here, one is one.
        if (strings)
          for (std::size_t at = shown.text.find("&&"); at != std::string::npos; at = shown.text.find("&&", at + 1))
            shown.text.erase(at, 1);
        cell->Set(shown);
      } else if (auto* l = qobject_cast<QLabel*>(w.cells[k]); l && l->text() != Q(row.cells[k].text)) {
        l->setText(Q(row.cells[k].text));
      }
    }
    // These entries are filled on pages with bit rows only, where they are bit boxes, so the plain
    // cast fits.
    for (std::size_t c = 0; c < 16; ++c)
      if (w.bits[c]) static_cast<BitBox*>(w.bits[c])->Set(row.bits[c]);
    if (auto* b = dynamic_cast<BitBox*>(w.status)) b->Set(row.status);
    if (auto* list = qobject_cast<QComboBox*>(w.status)) {
      // The enabled state follows the model even while the list is open; the selection waits until
      // it has closed.
      list->setEnabled(row.listEnabled);
      if (!row.listDropped && list->currentIndex() != row.list) list->setCurrentIndex(row.list);
    }
  }
  updating_ = false;
}

// Asks for the operand of one row and hands it to the page. On a page of another kind it does
// nothing.
void COnlinePg::EditUserOperand(int row) {
  auto* user = dynamic_cast<onlinedisplay::UserPage*>(&Page());
  if (!user) return;
  const std::string& label = user->Rows()[static_cast<std::size_t>(row)].label;
  QDialog d(this);
  d.setWindowTitle("Operand");
  // "..." stands for a row without an operand, so the edit opens empty instead of offering the
  // dots as text.
  auto* edit = new QLineEdit(label == "..." ? QString() : Q(label));
  auto* l = new QVBoxLayout(&d);
  l->addWidget(new QLabel("Operand or symbol:"));
  l->addWidget(edit);
  l->addWidget(Buttons(&d, "OK"));
  // If userOperandText_ is set, it supplies the text and the dialog is not run. Text typed in the
  // dialog is trimmed; supplied text is passed on unchanged.
  if (!userOperandText_ && d.exec() != QDialog::Accepted) return;
  user->OnLabel(row, userOperandText_ ? userOperandText_(row) : platui::QStringToAnsi(edit->text().trimmed()));
  Refresh();
}

// Gives the symbol of the operand behind a control. The result is empty if the control has no
// operand, no project is open, or the allocation list is absent or has no such entry.
std::string COnlinePg::ToolTipOf(int control) const {
  const std::string operand = Page().TooltipOperand(control);
  if (operand.empty() || !core::IsProjectOpen()) return {};
  const editors::CAllocList* list = editors::GetAllocList(&core::GetProject());
  const editors::AllocEntry* e = list ? list->FindOperand(operand) : nullptr;
  return e ? e->symbol : std::string();
}

bool COnlinePg::event(QEvent* e) {
  // The cells have no tip of their own, so their requests arrive here and the control is found by
  // position. An empty tip hides one still showing from the neighbouring control.
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    QWidget* under = childAt(help->pos());
    const std::string tip = under ? ToolTipOf(platui::ControlId(under)) : std::string();
    if (tip.empty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), Q(tip), this);
    return true;
  }
  return QWidget::event(e);
}

void COnlinePg::wheelEvent(QWheelEvent* e) {
  // With Shift or Ctrl held the wheel does nothing here, and the event is not passed on.
  if (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) return;
  // One notch is 120 units and the division drops the rest, so a movement of 60 is ignored. Only
  // the sign counts after that: 240 still means one Wheel call, with 1 for turning down and -1 for
  // up.
  const int notches = e->angleDelta().y() / 120;
  if (notches == 0) return;
  Page().Wheel(notches < 0 ? 1 : -1);
  // The rows and the title together: the title names the first row shown (the stored position
  // waits for the scroll bar).
  view_.Refresh();
}

// Reached when the focused control leaves the key unused. Keys not listed go to the base class, so
// that the parent can have them.
void COnlinePg::keyPressEvent(QKeyEvent* e) {
  using onlinedisplay::ScrollCode;
  switch (e->key()) {
    case Qt::Key_PageUp: model_.Scrolled(ScrollCode::PageUp); break;
    case Qt::Key_PageDown: model_.Scrolled(ScrollCode::PageDown); break;
    case Qt::Key_Home: model_.Scrolled(ScrollCode::Top); break;
    case Qt::Key_End: model_.Scrolled(ScrollCode::Bottom); break;
    // The keypad flag is masked out, and then Shift must be the sole modifier: Ctrl+Shift+F10 is
    // passed on.
    case Qt::Key_F10:
      // Shift+F10 is the keyboard's menu request; the window system makes none of it here.
      if ((e->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier) {
        QWidget::keyPressEvent(e);
        return;
      }
      OpenContextMenu(FocusedChild(), true, {});
      break;
    default: QWidget::keyPressEvent(e); return;
  }
}

// focusWidget may name the page itself, which does not count as a control; in that case, or with
// no focus at all, the result is null.
QWidget* COnlinePg::FocusedChild() const {
  QWidget* f = focusWidget();
  return f && f != this && isAncestorOf(f) ? f : nullptr;
}

void COnlinePg::contextMenuEvent(QContextMenuEvent* e) {
  const bool keyboard = e->reason() == QContextMenuEvent::Keyboard;
  // From the keyboard the menu is the focused control's, wherever the pointer is.
  QWidget* under = keyboard ? FocusedChild() : nullptr;
  // Also the fallback for a keyboard request when no control has the focus.
  if (!under) under = childAt(e->pos());
  OpenContextMenu(under, keyboard, e->globalPos());
}

void COnlinePg::OpenContextMenu(QWidget* under, bool keyboard, const QPoint& globalPos) {
  const int id = under ? platui::ControlId(under) : -1;
  // A cell or box of a row with nothing in it (the fieldbus page past its entries) has no menu.
  const bool cell = (id >= onlinedisplay::kValue && id < onlinedisplay::kValue + 30) ||
                    (id >= onlinedisplay::kBitBox && id <= onlinedisplay::kBitBoxLast);
  if (cell && Page().Caption() == "Tarvo Fieldbus") {
    // Box ids have to lie below kValue for this test to tell them apart. Sixteen boxes make a row,
    // so kBitBox + 37 gives 37 / 16 = row 2.
    const int row = id >= onlinedisplay::kValue ? id - onlinedisplay::kValue : (id - onlinedisplay::kBitBox) / 16;
    if (row < static_cast<int>(Page().Rows().size()) && Page().Rows()[static_cast<std::size_t>(row)].label.empty()) return;
  }
  // The selection is set before the entries are built, because their enabled states are asked from
  // the model and may depend on it.
  model_.SetSelectedControl(Page().SelectableControl(id));
  if (under) under->setFocus();
  QMenu menu(this);
  const std::pair<unsigned, const char*> items[] = {
      {kModify, "Modify Operand..."}, {kClearForce, "Clear Force Table"}, {kEnableForce, "Enable Force Table"},
      {0, nullptr}, {kSigned, "Signed"}, {kUnsigned, "Unsigned"}, {kHex, "Hexadecimal"}, {0, nullptr},
      {kGoto, "Goto Operand..."}, {kRefresh, "Refresh Display"}, {kScan, "Scan for Actual Configuration"},
      {kAssign, "Assign Nominal Configuration"}, {0, nullptr}, {kUpdateSpeed, "Change Update Speed..."}};
  // An entry without text is a separator. The others get their state from the view at this moment,
  // so the menu is built anew each time it opens.
  for (const auto& [cmd, text] : items) {
    if (!text) {
      menu.addSeparator();
      continue;
    }
    platui::CmdUI ui;
    ui.id = cmd;
    view_.OnUpdateCommand(ui);
    QAction* a = menu.addAction(text);
    a->setEnabled(ui.enabled);
    a->setCheckable(ui.checkable);
    a->setChecked(ui.checked);
    // cmd is copied into the lambda by an initialiser, as a structured binding can't be captured
    // by its plain name before C++20.
    connect(a, &QAction::triggered, this, [this, cmd = cmd] { view_.OnCommand(cmd); });
  }
  QPoint at = globalPos;
  // A keyboard request has no useful pointer position, so the menu opens at the centre of the
  // control, or of the page if there is none.
  if (keyboard) at = under ? under->mapToGlobal(under->rect().center()) : mapToGlobal(rect().center());
  platui::ExecContextMenu(menu, at);
}

}  // namespace displayui
