/*
 * Builds the preferences dialog, with its General and Communication tabs, on top of a
 * PreferencesSheet that holds the values. The controls are filled from the sheet first and
 * connected afterwards, so user input is written to the sheet at once while the initial filling is
 * not. The sheet also decides whether a tab may be left and whether OK may close the dialog. A
 * search dialog, kept for the life of this one, supplies controller addresses and the state of the
 * status light, which a timer renews each second.
 */
#include "preferences_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QPainter>
#include <QTabWidget>
#include <QTimer>

#include "controller_settings_dlg.h"
#include "core/services.h"
#include "ctlsearchui/search_dialogs.h"
#include "platui/filedialog.h"
#include "platui/widgets.h"

namespace ws {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Gives a control its number and returns it with its own type, so it can be created and numbered
// in one expression.
template <class W>
W* Id(W* w, int id) {
  platui::SetControlId(w, id);
  return w;
}

}  // namespace

CPreferencesDlg::CPreferencesDlg(PreferencesSheet& sheet, QWidget* parent) : QDialog(parent), sheet_(sheet) {
  setObjectName("8500");
  setWindowTitle("ZVK Preferences");
  auto* top = new QVBoxLayout(this);
  tabs_ = Id(new QTabWidget(this), kSheetTabControl);
  top->addWidget(tabs_);

  // General.
  {
    auto* page = new QWidget;
    page->setObjectName("320");
    auto* g = new QGridLayout(page);
    // The handlers below keep references into the sheet, so the sheet has to outlive the dialog.
    GeneralPage& m = sheet_.general;
    g->addWidget(new QLabel("Project directory:", page), 0, 0, 1, 2);
    auto* folder = Id(new QComboBox(page), 1019);
    folder->setEditable(true);
    for (const auto& f : m.Folders()) folder->addItem(Q(f));
    if (m.SelectedFolder() >= 0) folder->setCurrentIndex(m.SelectedFolder());
    // Set after the list selection, which would otherwise replace the stored text with the chosen
    // entry.
    folder->setEditText(Q(m.folderText));
    connect(folder, &QComboBox::currentTextChanged, this, [&m](const QString& t) { m.folderText = t.toStdString(); });
    g->addWidget(folder, 1, 0);
    auto* browse = Id(new QPushButton("Browse", page), 1089);
    g->addWidget(browse, 1, 1);
    connect(browse, &QPushButton::clicked, this, [this, folder] {
      platui::FileDialogRequest r;
      r.kind = platui::FileDialogRequest::kFolder;
      r.title = "Please select a directory";
      // The stored folder may be relative, so the file dialog gets the full path, and the choice
      // is made relative again before it is shown. Setting the text also stores it, through the
      // connection above.
      r.initial = FullProjectsFolder(sheet_.general.folderText);
      r.owner = this;
      std::string chosen;
      if (!platui::RunFileDialog(r, chosen)) return;
      folder->setEditText(Q(core::ProgramSettings().MakeRelativePath(chosen)));
    });
    struct Box {
      const char* text;
      int id;
      bool* value;
    } boxes[] = {{"Prompt for Allocation List entries", 1081, &m.autoAllocList},
                 {"Add symbol/operand to automatic comment", 1083, &m.autoHwComment},
                 {"Docking Project Window", 1082, &m.dockProjectTree}};
    int r = 2;
    for (const Box& b : boxes) {
      auto* c = Id(new QCheckBox(b.text, page), b.id);
      c->setChecked(*b.value);
      // The table is local to the constructor, so the handler copies the pointer; the flag it
      // points to is in the sheet.
      bool* value = b.value;
      connect(c, &QCheckBox::toggled, this, [value](bool on) { *value = on; });
      g->addWidget(c, r++, 0, 1, 2);
    }
    g->setRowStretch(r, 1);
    tabs_->addTab(page, PreferencesSheet::PageTitle(PreferencesSheet::kGeneral));
  }
  // Communication.
  {
    auto* page = new QWidget;
    page->setObjectName("321");
    auto* g = new QGridLayout(page);
    CommunicationPage& m = sheet_.communication;
    auto* serial = Id(new QRadioButton("use RS232", page), 1044);
    auto* tcp = Id(new QRadioButton("use TCP/IP", page), 1007);
    (m.link.method == 1 ? tcp : serial)->setChecked(true);
    // Radio buttons on the same page exclude each other, so the TCP button's signal covers both
    // choices: 1 when it goes on, 0 when RS232 replaces it.
    connect(tcp, &QRadioButton::toggled, this, [&m](bool on) { m.link.method = on ? 1 : 0; });
    g->addWidget(serial, 0, 0);
    g->addWidget(tcp, 0, 1);
    g->addWidget(new QLabel("Local COM Port:", page), 1, 0);
    auto* port = Id(new QComboBox(page), 1048);
    for (const auto& p : m.ports) port->addItem(Q(p));
    // The comparison ignores case. A stored port missing from the list leaves the box without a
    // selection, and the sheet keeps its value until the user picks one.
    port->setCurrentIndex(port->findText(Q(m.link.port), Qt::MatchFixedString));
    connect(port, &QComboBox::currentTextChanged, this, [&m](const QString& t) { m.link.port = t.toStdString(); });
    g->addWidget(port, 1, 1);
    g->addWidget(new QLabel("Baudrate:", page), 2, 0);
    auto* baud = Id(new QComboBox(page), 1020);
    for (const auto& b : CommunicationPage::BaudRates()) baud->addItem(Q(b));
    baud->setCurrentText(QString::number(m.link.baud));
    connect(baud, &QComboBox::currentTextChanged, this, [&m](const QString& t) { m.link.baud = t.toInt(); });
    g->addWidget(baud, 2, 1);
    g->addWidget(new QLabel("Controller IP Address:", page), 3, 0);
    // The pattern has to let unfinished input such as "192.168." through while the user types. It
    // counts digits but not their value, so 999 in a field is accepted at this point.
    auto* address = Id(new QLineEdit(Q(m.link.address), page), 1071);
    // Four fields of digits; the page checks the value when it is left.
    address->setValidator(new QRegularExpressionValidator(
        QRegularExpression(R"(^(\d{1,3}(\.\d{0,3}){0,3})?$)"), address));
    connect(address, &QLineEdit::textChanged, this, [&m](const QString& t) { m.link.address = t.toStdString(); });
    g->addWidget(address, 3, 1);
    // Kept as members because the search fills in the address and switches to TCP/IP.
    address_ = address;
    tcp_ = tcp;
    auto* search = Id(new QPushButton("Search", page), 2020);
    status_ = Id(new QLabel(page), 2021);
    g->addWidget(search, 3, 2);
    g->addWidget(status_, 3, 3);
    // Not a child of the sheet: its controls would be found among the sheet's own.
    search_ = std::make_unique<ctlsearchui::CSearchControllerDlg>(core::App().programDir() + "/Nesklar.so");
    connect(search, &QPushButton::clicked, this, [this] { SearchClicked(); });
    connect(address, &QLineEdit::textChanged, this, [this] { UpdateStatusIcon(); });
    statusTimer_ = new QTimer(this);
    connect(statusTimer_, &QTimer::timeout, this, [this] { UpdateStatusIcon(); });
    // Called once directly so that the light is right before the first second has passed. It needs
    // the address field, the label and the search dialog, all created above.
    UpdateStatusIcon();
    statusTimer_->start(1000);
    auto* save = Id(new QCheckBox("Save in Project", page), 1021);
    save->setChecked(m.saveInProject);
    // Saving in the project can be chosen only while one is open.
    save->setEnabled(m.projectOpen);
    connect(save, &QCheckBox::toggled, this, [&m](bool on) { m.saveInProject = on; });
    g->addWidget(save, 4, 0, 1, 2);
    g->setRowStretch(5, 1);
    tabs_->addTab(page, PreferencesSheet::PageTitle(PreferencesSheet::kCommunication));
  }
  // The stored tab is chosen before the signal is connected, so opening the dialog does not count
  // as a change of page.
  tabs_->setCurrentIndex(sheet_.Active());
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (sheet_.SetActive(index)) return;
    // The page refused to be left, so the former tab is shown again. Signals are blocked
    // meanwhile, or this step back would itself arrive as a page change.
    QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(sheet_.Active());
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  platui::SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
  platui::SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
  top->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  resize(440, 300);
}

CPreferencesDlg::~CPreferencesDlg() = default;

void CPreferencesDlg::SearchClicked() {
  // The light and the search dialog share one model, so the periodic refresh pauses while that
  // dialog is open.
  statusTimer_->stop();
  if (search_->exec() == QDialog::Accepted) {
    // Setting the text and the button triggers their handlers, which store the address and the TCP
    // method in the sheet. A cancelled search changes neither.
    address_->setText(Q(search_->ChosenAddress()));
    tcp_->setChecked(true);
  }
  UpdateStatusIcon();
  statusTimer_->start(1000);
}

// A green light while a controller of the address answers the search, else a grey one.
void CPreferencesDlg::UpdateStatusIcon() {
  auto& m = search_->Model();
  m.Refresh();
  answers_ = false;
  for (const auto& d : m.Items()) answers_ = answers_ || (d.alive && d.address == address_->text().toStdString());
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setBrush(answers_ ? QColor(0, 180, 0) : QColor(160, 160, 160));
  painter.drawEllipse(2, 2, 12, 12);
  status_->setPixmap(p);
}

void CPreferencesDlg::accept() {
  // If the sheet refuses its values, the dialog stays open and the user can correct them.
  if (!sheet_.Ok()) return;
  QDialog::accept();
}

// Escape and the window's close button end here as well as Cancel, so the sheet is told in each of
// these cases.
void CPreferencesDlg::reject() {
  sheet_.Cancel();
  QDialog::reject();
}

}  // namespace ws
