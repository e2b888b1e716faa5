/*
 * Shows the search model in two dialogs: a list of the controllers found and an editor for one
 * controller's IP settings. The model keeps the rows, their order and the selection, and the list
 * widget is only a picture of it, rebuilt by Fill. Clicks on a header, a row or a button go to the
 * model first; then the list or the button states are read back from it. A timer polls the model
 * every 500 ms while the list dialog is shown. Row numbers are shared by widget and model, so both
 * must keep the same order.
 */
#include "ctlsearchui/search_dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

#include "core/settings.h"
#include "plat/resources.h"
#include "platui/widgets.h"
#include "platui/ansi.h"

namespace ctlsearchui {

namespace {

QString Q(const std::string& s) { return platui::AnsiToQString(s); }

QIcon DeviceIcon(bool alive) {
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setPen(Qt::black);
  g.setBrush(alive ? QColor(0, 160, 0) : QColor(150, 150, 150));
  g.drawRect(2, 3, 11, 9);
  if (!alive) g.drawLine(2, 3, 13, 12);
  return QIcon(p);
}

// The pattern checks the shape and not the range: empty text and an unfinished "192.168." match, a
// fifth group does not. The validator belongs to the edit and is deleted with it.
QLineEdit* AddressEdit(const std::string& text) {
  auto* e = new QLineEdit(Q(text));
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(R"(^(\d{1,3}(\.\d{0,3}){0,3})?$)"), e));
  return e;
}

}  // namespace

std::string DefaultLibraryPath() { return core::ProgramFolder() + "/Nesklar.so"; }

// config_ starts as a copy of the preset, so the MAC address, which is only displayed, comes back
// unchanged in Config.
CAddressConfigDlg::CAddressConfigDlg(const ctlsearch::AddressConfig& preset, QWidget* parent)
    : QDialog(parent), config_(preset) {
  setWindowTitle("Set IP Configuration");
  address = AddressEdit(preset.address);
  netmask = AddressEdit(preset.netmask);
  dynamic = new QCheckBox("Use dynamic IP addressing");
  mac = new QLineEdit(Q(preset.mac));
  mac->setReadOnly(true);
  platui::SetControlId(address, 1071);
  platui::SetControlId(netmask, 1072);
  platui::SetControlId(dynamic, 2039);
  platui::SetControlId(mac, 2038);
  dynamic->setChecked(preset.dynamic);
  // The checkbox goes into config_ first, because AddressesEnabled answers from config_ and not
  // from the widget.
  auto enable = [this] {
    config_.dynamic = dynamic->isChecked();
    address->setEnabled(config_.AddressesEnabled());
    netmask->setEnabled(config_.AddressesEnabled());
  };
  // Needed once by hand: setChecked does not emit clicked, so a preset with dynamic addressing
  // would otherwise open with the wrong enabled state.
  enable();
  connect(dynamic, &QCheckBox::clicked, this, enable);
  auto* f = new QFormLayout(this);
  f->addRow("IP Address:", address);
  f->addRow("IP Netmask:", netmask);
  f->addRow(dynamic);
  f->addRow("Ethernet MAC Address:", mac);
  auto* b = new QHBoxLayout;
  auto* okButton = new QPushButton("OK");
  auto* cancelButton = new QPushButton("Cancel");
  platui::SetControlId(okButton, 1);
  platui::SetControlId(cancelButton, 2);
  b->addStretch();
  b->addWidget(okButton);
  b->addWidget(cancelButton);
  f->addRow(b);
  connect(okButton, &QPushButton::clicked, this, &CAddressConfigDlg::accept);
  connect(cancelButton, &QPushButton::clicked, this, &CAddressConfigDlg::reject);
}

// The two address texts reach config_ only here, so Cancel leaves them as they were in the preset.
void CAddressConfigDlg::accept() {
  config_.address = platui::QStringToAnsi(address->text());
  config_.netmask = platui::QStringToAnsi(netmask->text());
  config_.dynamic = dynamic->isChecked();
  QDialog::accept();
}

CSearchControllerDlg::CSearchControllerDlg(const std::string& libraryPath, QWidget* parent)
    : QDialog(parent), model_(std::make_unique<ctlsearch::SearchDialogModel>(libraryPath)) {
  setWindowTitle("Search Controller");
  list = new QTreeWidget;
  platui::SetControlId(list, 2018);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  QStringList headers;
  for (const auto& c : model_->Columns()) headers << Q(c);
  list->setHeaderLabels(headers);
  // Widths in characters; the address column also holds the device's image.
  const int unit = list->fontMetrics().horizontalAdvance('0');
  // With a '0' 8 pixels wide, the first column gets 16 * 8 + 1 + 24 = 153 pixels and the second
  // 129. The loop below runs over the headers, so the model must not have more columns than there
  // are widths.
  const int widths[] = {16, 16, 10, 12, 14, 30};
  for (int i = 0; i < headers.size(); ++i) list->setColumnWidth(i, widths[i] * unit + 1 + (i == 0 ? 24 : 0));
  list->header()->setSectionsClickable(true);
  ok = new QPushButton("OK");
  cancel = new QPushButton("Cancel");
  clear = new QPushButton("Clear");
  setAddress = new QPushButton("Set IP Address");
  platui::SetControlId(ok, 1);
  platui::SetControlId(cancel, 2);
  platui::SetControlId(clear, 1013);
  platui::SetControlId(setAddress, 2037);
  setAddress->setVisible(model_->CanSetAddress());
  auto* v = new QVBoxLayout(this);
  v->addWidget(list, 1);
  auto* b = new QHBoxLayout;
  b->addWidget(clear);
  b->addWidget(setAddress);
  b->addStretch();
  b->addWidget(ok);
  b->addWidget(cancel);
  v->addLayout(b);
  resize(model_->Extended() ? 900 : 560, 280);
  timer_ = new QTimer(this);
  // The list is rebuilt only when the model reports a change, so a quiet poll leaves the rows
  // untouched.
  connect(timer_, &QTimer::timeout, this, [this] {
    if (model_->Refresh()) Fill();
  });
  connect(ok, &QPushButton::clicked, this, &CSearchControllerDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CSearchControllerDlg::reject);
  connect(clear, &QPushButton::clicked, this, [this] {
    model_->Clear();
    Fill();
  });
  connect(setAddress, &QPushButton::clicked, this, [this] { SetAddress(); });
  // The model sorts, not the widget. Turning on the widget's own sorting would break the match
  // between row numbers and model items.
  connect(list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    model_->SortBy(column);
    Fill();
  });
  connect(list, &QTreeWidget::itemSelectionChanged, this, [this] {
    // Fill changes the widget's selection itself. Without this check, clearing the list would hand
    // the model an empty selection before Fill asks which row to mark.
    if (filling_) return;
    const auto sel = list->selectedItems();
    model_->Select(sel.isEmpty() ? std::nullopt
                                 : std::optional<std::size_t>(static_cast<std::size_t>(list->indexOfTopLevelItem(sel[0]))));
    Refresh();
  });
  connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
  Fill();
}

CSearchControllerDlg::~CSearchControllerDlg() = default;

int CSearchControllerDlg::exec() {
  if (!model_->CanOpen()) return QDialog::Rejected;
  return QDialog::exec();
}

// Open runs before Fill so that the first list shows the state it leaves, and polling starts after
// both.
void CSearchControllerDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  model_->Open();
  Fill();
  timer_->start(500);
}

void CSearchControllerDlg::hideEvent(QHideEvent* e) {
  timer_->stop();
  QDialog::hideEvent(e);
}

// Reached from the OK button and from a double click; the dialog stays open when the model
// refuses.
void CSearchControllerDlg::accept() {
  if (model_->Ok()) QDialog::accept();
}

// Rows are added in the order of the model's items. The selected one is marked again from the
// model, as the old widget items are gone after the clear.
void CSearchControllerDlg::Fill() {
  filling_ = true;
  list->clear();
  const int columns = static_cast<int>(model_->Columns().size());
  for (std::size_t r = 0; r < model_->Items().size(); ++r) {
    auto* item = new QTreeWidgetItem(list);
    for (int c = 0; c < columns; ++c) item->setText(c, Q(model_->Text(r, c)));
    item->setIcon(0, DeviceIcon(model_->Items()[r].alive));
    // Without a selection the optional equals no row number, so nothing is marked.
    if (model_->Selection() == r) item->setSelected(true);
  }
  filling_ = false;
  // The selection handler was muted during the rebuild, so the buttons are brought up to date
  // here.
  Refresh();
}

void CSearchControllerDlg::Refresh() {
  ok->setEnabled(model_->OkEnabled());
  setAddress->setEnabled(model_->SetAddressEnabled());
}

void CSearchControllerDlg::SetAddress() {
  auto preset = model_->AddressPreset();
  if (!preset) return;
  bool accepted = false;
  // The callback edits the preset in place, while the real dialog works on its own copy, which is
  // taken over only on OK.
  if (runAddressDialog) {
    accepted = runAddressDialog(*preset);
  } else {
    CAddressConfigDlg d(*preset, this);
    accepted = d.exec() == QDialog::Accepted;
    if (accepted) *preset = d.Config();
  }
  if (accepted) model_->SetAddress(*preset);
}

}  // namespace ctlsearchui
