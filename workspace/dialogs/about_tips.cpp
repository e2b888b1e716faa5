/*
 * Builds the About box and the Tip of the Day dialog in code. In the About box, key presses go
 * through keyPressEvent to Typed, which keeps the latest characters and opens a picture when they
 * spell the trigger; the event filter closes it again. The tip dialog owns its tips reader: Next
 * Tip advances the reader and Show puts its text in the label, and accept hands the check box
 * state back to the reader. OpenProgramTips creates such a reader from the program's settings.
 */
#include "about_tips.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cctype>

#include "wsframe/ansi_text.h"
#include "app.h"
#include "plat/resources.h"
#include "plat/text.h"
#include "wsframe/message_box.h"
#include "platui/ansi.h"

namespace ws {

namespace {

// The maker's name; typed in the About box it shows the picture.
constexpr char kTrigger[] = "tarvo";

// Draws the logo at run time, so no image file is needed: a disc with a margin of 4 pixels and
// three white strokes that form a Z.
QPixmap Logo() {
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 90, 160));
  p.setPen(Qt::NoPen);
  p.drawEllipse(4, 4, 56, 56);
  p.setPen(QPen(Qt::white, 5));
  p.drawLine(18, 20, 46, 20);
  p.drawLine(46, 20, 18, 44);
  p.drawLine(18, 44, 46, 44);
  return pm;
}

QFont Bold(QFont f) {
  f.setWeight(QFont::Bold);
  return f;
}

}  // namespace

// With the label "Version 4.00.00" and the version "ZVK 4.12" both are cut at their first digit,
// which gives "Version 4.12". Text without a digit is kept whole, so an empty version gives
// "Version UNKNOWN".
std::string AboutVersionLine(const std::string& label, const std::string& productVersion) {
  const auto firstDigit = [](const std::string& s) {
    // The cast is needed because isdigit is undefined for negative values, which bytes above 127
    // have where char is signed.
    for (std::size_t i = 0; i < s.size(); ++i)
      if (std::isdigit(static_cast<unsigned char>(s[i]))) return i;
    return std::string::npos;
  };
  std::string version = productVersion.empty() ? std::string("UNKNOWN") : productVersion;
  if (auto d = firstDigit(version); d != std::string::npos) version = version.substr(d);
  const auto d = firstDigit(label);
  return (d == std::string::npos ? label : label.substr(0, d)) + version;
}

CAboutDlg::CAboutDlg(QWidget* parent, const std::string& productVersion) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About ZVK"));
  auto* row = new QHBoxLayout(this);
  auto* logo = new QLabel(this);
  logo->setObjectName(QStringLiteral("2016"));
  logo->setPixmap(Logo());
  logo->setAlignment(Qt::AlignTop);
  row->addWidget(logo);
  auto* col = new QVBoxLayout;
  row->addLayout(col);
  // Adds the labels from top to bottom in the order of the calls and returns each one, so the
  // caller can keep it or turn on word wrap.
  auto line = [&](const QString& text, const char* id, bool bold) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(id));  // not text: a Qt object name
    if (bold) l->setFont(Bold(font()));
    col->addWidget(l);
    return l;
  };
  line(QStringLiteral("Tarvo Software Tools"), "1001", true);
  version_ = line(platui::AnsiToQString(AboutVersionLine("Version 4.00.00", productVersion)), "1002", true);
  line(QStringLiteral("Tarvo Automation, programming tools for small controllers"), "1003", true);
  auto* legal = line(QStringLiteral("This program is protected by copyright law. Copying or passing it on, "
                                    "in whole or in part, needs the written permission of its maker."),
                     "1004", false);
  legal->setWordWrap(true);
  auto* legal2 = line(QStringLiteral("The maker gives no warranty beyond the one the licence agreement names."),
                      "1005", false);
  legal2->setWordWrap(true);
  auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
  col->addWidget(ok);
  setMinimumWidth(420);
}

std::string CAboutDlg::VersionText() const { return platui::QStringToAnsi(version_->text()); }

void CAboutDlg::Typed(char c) {
  if (c < 32 || c > 126) return;
  // Keeps four characters and adds the new one, so at most five are compared. After "xtarv" an o
  // leaves "tarvo", which matches, in upper case as well.
  if (typed_.size() > 4) typed_ = typed_.substr(typed_.size() - 4);
  typed_ += c;
  if (!plat::EqualNoCase(typed_, kTrigger) || PictureShown()) return;
  // The picture: a borderless window that any key or click closes.
  auto* pic = new QLabel(this, Qt::Popup | Qt::FramelessWindowHint);
  pic->setAttribute(Qt::WA_DeleteOnClose);
  QPixmap pm(240, 160);
  pm.fill(QColor(0, 90, 160));
  QPainter p(&pm);
  p.setPen(Qt::white);
  p.setFont(Bold(font()));
  p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("The ZVK team says hello"));
  // The painter must let go of the pixmap before the label takes it over.
  p.end();
  pic->setPixmap(pm);
  pic->resize(pm.size());
  pic->installEventFilter(this);
  picture_ = pic;
  // The picture deletes itself after closing. Resetting the pointer here avoids a dangling one and
  // lets the word open the picture again.
  connect(pic, &QObject::destroyed, this, [this] { picture_ = nullptr; });
  // A popup is placed in screen coordinates, as is the dialog's geometry. Half the size, 120 by
  // 80, is taken off to centre it over the dialog.
  pic->move(geometry().center() - QPoint(pm.width() / 2, pm.height() / 2));
  pic->show();
}

bool CAboutDlg::PictureShown() const { return picture_ != nullptr; }

bool CAboutDlg::eventFilter(QObject* watched, QEvent* e) {
  if (watched == picture_ && (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress)) {
    picture_->close();
    // The event ends here, so the key that closes the picture is not handled any further.
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

void CAboutDlg::keyPressEvent(QKeyEvent* e) {
  const QString t = e->text();
  // The range is checked before the cast, because a cast may keep only the low byte: U+0174 would
  // turn into 0x74, a t. Keys without text, such as the arrows, are left out by the size test.
  if (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() <= 126) Typed(static_cast<char>(t[0].unicode()));
  // The base class still gets each key, which keeps Escape and Enter working.
  QDialog::keyPressEvent(e);
}

// ---- Tip of the Day ----

std::unique_ptr<core::CTipOfDay> OpenProgramTips() {
  const core::ProgramSettings& s = GetApp().Settings();
  const std::string dll = s.GetResourceDll();
  return std::make_unique<core::CTipOfDay>(s.Path(), dll,
                                           // not text: a path for the file system
                                           core::CTipOfDay::Candidates(QDir::currentPath().toStdString(), dll));
}

// Takes over the reader, which must not be null, as the constructor already asks it for the check
// box state and the first tip.
CTipDlg::CTipDlg(QWidget* parent, std::unique_ptr<core::CTipOfDay> tips) : QDialog(parent), tips_(std::move(tips)) {
  setWindowTitle(QStringLiteral("ZVK - Tip of the Day"));
  auto* col = new QVBoxLayout(this);
  auto* head = new QLabel(QStringLiteral("Did you know..."), this);
  head->setObjectName(QStringLiteral("1001"));
  head->setFont(Bold(font()));
  head->setAutoFillBackground(true);
  head->setStyleSheet(QStringLiteral("background: white; padding: 6px;"));
  col->addWidget(head);
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("1010"));
  text_->setWordWrap(true);
  text_->setMinimumSize(360, 90);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text_->setStyleSheet(QStringLiteral("background: white; padding: 6px;"));
  col->addWidget(text_);
  auto* row = new QHBoxLayout;
  startUp_ = new QCheckBox(QStringLiteral("Show Tips on StartUp"), this);
  startUp_->setObjectName(QStringLiteral("1045"));
  startUp_->setChecked(tips_->StartUp());
  row->addWidget(startUp_);
  row->addStretch();
  next_ = new QPushButton(QStringLiteral("Next Tip"), this);
  next_->setObjectName(QStringLiteral("1006"));
  // Without a tips file there is nothing to step through.
  next_->setEnabled(tips_->HasFile());
  row->addWidget(next_);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setDefault(true);
  row->addWidget(close);
  col->addLayout(row);
  connect(next_, &QPushButton::clicked, this, [this] {
    tips_->Next();
    Show();
  });
  // accept is virtual, so this connection runs the override below and the check box state is
  // passed on.
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // Reported from the constructor, so the message comes before the dialog itself is visible.
  if (tips_->ReadTrouble()) DoMessageBox("Trouble reading the tips file", plat::MB_OK | plat::MB_ICONSTOP);
  Show();
}

// Fills in the current tip and is not QWidget::show. Line ends at the end of the tip are removed,
// as they would add blank lines to the label; those inside stay.
void CTipDlg::Show() {
  std::string t = tips_->Tip();
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  text_->setText(AnsiToQString(t));
}

void CTipDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  raise();
  activateWindow();
}

void CTipDlg::accept() {
  tips_->Close(startUp_->isChecked());
  QDialog::accept();
}

}  // namespace ws
