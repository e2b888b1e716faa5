#include "configurator_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>


namespace bcviews {

ConfiguratorWindow::ConfiguratorWindow(busconfig::Services& services, busconfig::Prompter& prompter,
                                       std::vector<std::string> parameters, Face face)
    : services_(services),
      messages_{prompter, services.Texts()},
      parameters_(std::move(parameters)),
      face_(std::move(face)) {
  setObjectName("Tform_main");
  setWindowTitle(face_.title);
  resize(face_.width, face_.height);
  central_ = new QWidget(this);
  auto* layout = new QVBoxLayout(central_);
  bar_ = new QHBoxLayout();
  bar_->addStretch();
  saveButton_ = BarButton("Save_Button", "FileSave", "FileSave");
  saveButton_->setEnabled(false);
  auto* printButton = BarButton("Print_button", "FilePrint", "FilePrint");
  helpButton_ = BarButton("Help_button", "HelpBtn", "HelpBtn");
  layout->addLayout(bar_);
  notebook_ = new QStackedWidget(central_);
  notebook_->setObjectName("main_Notebook");
  nothing_ = new QWidget(notebook_);
  nothing_->setObjectName("Nothing");
  notebook_->addWidget(nothing_);
  layout->addWidget(notebook_);
  setCentralWidget(central_);
  for (int w : face_.panels) {
    auto* panel = new QLabel(this);
    panel->setObjectName("status");
    panel->setMinimumWidth(w);
    statusBar()->addWidget(panel);
    status_.push_back(panel);
  }

  auto* file = menuBar()->addMenu("~File");
  saveAction_ = AddAction(file, "Save1", "~Save", [this] { Save(); });
  saveAction_->setEnabled(false);
  connect(saveButton_, &QPushButton::clicked, saveAction_, &QAction::trigger);
  if (face_.separatorAfterSave) file->addSeparator();
  auto* print = AddAction(file, "Print1", "~Print", [this] { Print(); });
  connect(printButton, &QPushButton::clicked, print, &QAction::trigger);
  file->addSeparator();
  AddAction(file, "Exit1", "~Exit", [this] { close(); });
  connect(helpButton_, &QPushButton::clicked, this, [this] { EnterContextHelp(this, services_, messages_.prompter); });
}

QPushButton* ConfiguratorWindow::BarButton(const char* name, const char* label, const char* hint) {
  auto* b = new QPushButton(label, central_);
  b->setObjectName(name);
  b->setFlat(true);
  b->setToolTip(hint);
  bar_->insertWidget(bar_->count() - 1, b);
  return b;
}

QAction* ConfiguratorWindow::AddAction(QMenu* menu, const char* name, const char* key, std::function<void()> run) {
  auto* a = menu->addAction(key);
  a->setObjectName(name);
  connect(a, &QAction::triggered, this, [this, run = std::move(run)] {
    run();
    Refresh();
  });
  return a;
}

QAction* ConfiguratorWindow::Popup(QWidget* owner, const char* name, const char* key, std::function<void()> run) {
  auto* a = new QAction(key, owner);
  a->setObjectName(name);
  connect(a, &QAction::triggered, this, [this, run = std::move(run)] {
    run();
    Refresh();
  });
  owner->addAction(a);
  return a;
}

void ConfiguratorWindow::AddHelpMenu() {
  auto* help = menuBar()->addMenu("~Help");
  AddAction(help, "Topics1", "~Topics", [this] { services_.ShowHelp(messages_.prompter, 1000); });
  AddAction(help, "About1", "~About", [this] {
    QMessageBox::about(this, Q(services_.TextOf("AppName")),
                       Q(services_.TextOf("CaptionTitle") + "\n" + services_.TextOf("Description") + face_.aboutSuffix));
  });
}

void ConfiguratorWindow::EnableSave(bool on) {
  saveButton_->setEnabled(on);
  saveAction_->setEnabled(on);
}

namespace {

// Runs its action once, when the native window it watches is first exposed, and goes.
class FirstExposure : public QObject {
 public:
  FirstExposure(QWindow* window, std::function<void()> action) : QObject(window), action_(std::move(action)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && action_) {
      auto action = std::move(action_);
      action_ = nullptr;
      deleteLater();
      action();
    }
    return false;
  }

 private:
  std::function<void()> action_;
};

}  // namespace

QRect PlacedOnScreen(const QRect& client, const QMargins& frame, const QRect& screen, const QSize& least) {
  // A size the screen cannot hold is cut to it, so the title bar's buttons stay reachable; the
  // layout's least size still holds.
  const QSize room = screen.size().shrunkBy(frame);
  const QSize fitted(std::max(std::min(client.width(), room.width()), least.width()),
                     std::max(std::min(client.height(), room.height()), least.height()));
  const QRect framed = QRect(client.topLeft(), fitted).marginsAdded(frame);
  // Right and bottom first, then left and top: where the frame is larger than the screen, its
  // title bar and menu stay where the mouse reaches them.
  const int dx = std::max(screen.left() - framed.left(), std::min(0, screen.right() - framed.right()));
  const int dy = std::max(screen.top() - framed.top(), std::min(0, screen.bottom() - framed.bottom()));
  return QRect(client.topLeft(), fitted).translated(dx, dy);
}

busconfig::Placement PlacementToStore(const QRect& client, const QRect& normal, Qt::WindowStates state) {
  // A maximised, full-screen or minimised window keeps the place and size it comes back to.
  const QRect g = (state & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) && normal.isValid()
                      ? normal
                      : client;
  return {g.top(), g.left(), g.width(), g.height()};
}

QRect CentredOnScreen(const QSize& client, const QMargins& frame, const QRect& screen) {
  const QSize framed = client.grownBy(frame);
  return QRect(screen.x() + (screen.width() - framed.width()) / 2 + frame.left(),
               screen.y() + (screen.height() - framed.height()) / 2 + frame.top(), client.width(), client.height());
}

busconfig::Placement ConfiguratorWindow::StoredPlacement() const {
  // The client area, as restoring sets it: the frame the window manager adds is its own.
  return PlacementToStore(geometry(), normalGeometry(), windowState());
}

QRect ConfiguratorWindow::ScreenArea(std::optional<QPoint> near) const {
  // The screen the place lies on; one off every screen goes to the window's own.
  const QScreen* s = near ? QGuiApplication::screenAt(*near) : nullptr;
  if (s == nullptr) s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  return s != nullptr ? s->availableGeometry() : QRect(0, 0, width(), height());
}

void ConfiguratorWindow::ShowPlaced() {
  // Without a stored placement the window stands in the middle of the screen.
  const QRect centre = CentredOnScreen(QSize(face_.width, face_.height), QMargins(), ScreenArea(std::nullopt));
  busconfig::Placement p{centre.top(), centre.left(), centre.width(), centre.height()};
  services_.RestoreFormPlacement(p, face_.placementKey);
  centred_ = p.top == centre.top() && p.left == centre.left();
  wish_ = QRect(p.left, p.top, p.width, p.height);
  const QRect area = ScreenArea(wish_.center());
  // Placed before it is mapped: the window manager takes the position from the window's hints.
  // The frame is not known yet; FitFrame() finishes the placing once the window has one.
  setGeometry(PlacedOnScreen(wish_, QMargins(), area, minimumSizeHint()));
  show();
  // The first exposure comes after the window manager has framed the window.
  if (QWindow* native = windowHandle()) native->installEventFilter(new FirstExposure(native, [this] { FitFrame(); }));
}

void ConfiguratorWindow::FitFrame() {
  const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                       frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  if (frame.isNull()) return;
  const QRect area = ScreenArea(wish_.center());
  // The size the window took (its layout may want more than was stored).
  const QRect target = centred_ ? CentredOnScreen(size(), frame, area)
                                : PlacedOnScreen(QRect(wish_.topLeft(), size()), frame, area, minimumSizeHint());
  if (target != geometry()) setGeometry(target);
}

bool ConfiguratorWindow::StartUp() {
  if (!Start(parameters_)) return false;
  Refresh();
  return true;
}

void ConfiguratorWindow::closeEvent(QCloseEvent* event) {
  if (!CloseQuery()) {
    event->ignore();
    return;
  }
  services_.SaveFormPlacement(StoredPlacement(), face_.placementKey);
  services_.FreeHelp();
  event->accept();
}

void ConfiguratorWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_F1) {
    QMainWindow::keyPressEvent(event);
    return;
  }
  // F1 asks for the notebook's topic whatever page is shown.
  services_.ShowHelp(messages_.prompter, 1000);
  event->accept();
}

DeviationButtons AddDeviationButtons(QDialog& dialog, QBoxLayout& layout, std::function<void(int step)> step,
                                     std::function<void()> transfer, std::function<void()> transferAll) {
  DeviationButtons b{};
  auto* row = new QHBoxLayout();
  auto button = [&](const QString& text, const char* name) {
    auto* p = new QPushButton(text, &dialog);
    p->setObjectName(name);
    row->addWidget(p);
    return p;
  };
  // not text: a glyph that lives only in the window
  b.up = button(QString::fromUtf8("\u25B2"), "Abweichungen_UpDown_up");
  // not text: a glyph that lives only in the window
  b.down = button(QString::fromUtf8("\u25BC"), "Abweichungen_UpDown_down");
  b.transfer = button("Transfer", "transfer_Button");
  b.transferAll = button("TransferAll", "tranferAll_Button");
  b.ret = button("Return", "return_Button");
  layout.addLayout(row);
  b.status = new QStatusBar(&dialog);
  b.status->setObjectName("StatusBar");
  layout.addWidget(b.status);
  QObject::connect(b.up, &QPushButton::clicked, &dialog, [step] { step(1); });
  QObject::connect(b.down, &QPushButton::clicked, &dialog, [step] { step(-1); });
  QObject::connect(b.transfer, &QPushButton::clicked, &dialog, std::move(transfer));
  QObject::connect(b.transferAll, &QPushButton::clicked, &dialog, std::move(transferAll));
  QObject::connect(b.ret, &QPushButton::clicked, &dialog, &QDialog::reject);
  return b;
}

EditButtons AddEditButtons(QDialog& dialog, QBoxLayout& layout) {
  EditButtons b{};
  auto* row = new QHBoxLayout();
  b.ok = new QPushButton("OK", &dialog);
  b.ok->setObjectName("OK_button");
  b.cancel = new QPushButton("Cancel", &dialog);
  b.cancel->setObjectName("Cancel_Button");
  row->addStretch();
  row->addWidget(b.ok);
  row->addWidget(b.cancel);
  layout.addLayout(row);
  b.status = new QStatusBar(&dialog);
  b.status->setObjectName("StatusBar");
  layout.addWidget(b.status);
  return b;
}

}  // namespace bcviews
