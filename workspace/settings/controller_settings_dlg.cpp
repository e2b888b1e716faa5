/*
 * Builds the tabbed Controller Settings window and ties each control to a field of
 * ControllerSettingsSheet. Edits go straight into the page models as the user makes them, while
 * the sheet decides whether a page may be left, which controls are enabled and whether OK is
 * accepted. ShowRunMode and ShowDownload copy the state of these two pages back to the screen
 * after a change that affects other controls. The window writes nothing to the project; it only
 * closes as accepted once the sheet has taken the values.
 */
#include "controller_settings_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialog_parts.h"
#include "platui/widgets.h"
#include "platui/ansi.h"

namespace ws {

namespace {

// The search ignores case, so "c" selects the entry "C". A value outside the list is appended and
// selected instead of being lost: "E" with the letters A to D becomes index 4. An empty value
// without a match leaves the index at -1, which shows no selection and undoes the automatic
// selection of the first item added.
QComboBox* Combo(QWidget* parent, int id, const std::vector<std::string>& items, const std::string& value) {
  auto* c = Id(new QComboBox(parent), id);
  for (const auto& i : items) c->addItem(Q(i));
  int at = c->findText(Q(value), Qt::MatchFixedString);
  if (at < 0 && !value.empty()) {
    c->addItem(Q(value));
    at = c->count() - 1;
  }
  c->setCurrentIndex(at);
  return c;
}

}  // namespace

// The sheet must outlive the window: sheet_ is a reference, and the handlers below write through
// references and pointers into it.
CControllerSettingsDlg::CControllerSettingsDlg(ControllerSettingsSheet& sheet, QWidget* parent)
    : QDialog(parent), sheet_(sheet) {
  setObjectName("150");
  setWindowTitle("Controller Settings");
  auto* top = new QVBoxLayout(this);
  tabs_ = Id(new QTabWidget(this), kSheetTabControl);
  top->addWidget(tabs_);

  // Run Mode.
  {
    auto* page = new QWidget;
    page->setObjectName("334");
    auto* v = new QVBoxLayout(page);
    auto* program = new QGroupBox("Program Control: ", page);
    auto* g1 = new QGridLayout(program);
    auto* startStop = Id(new QCheckBox("Start/Stop Input:", program), 1030);
    auto* input = Id(new QLineEdit(program), 1031);
    auto* resetPrograms = Id(new QCheckBox("Reset Programs", program), 1073);
    auto* stop = Id(new QLineEdit(program), 1066);
    g1->addWidget(startStop, 0, 0);
    g1->addWidget(input, 0, 1);
    g1->addWidget(resetPrograms, 1, 0);
    g1->addWidget(new QLabel("Stop Program:", program), 2, 0);
    g1->addWidget(stop, 2, 1);
    auto* errors = new QGroupBox("Error Handling: ", page);
    auto* g2 = new QGridLayout(errors);
    auto* errorOutput = Id(new QCheckBox("Error Output:", errors), 1032);
    auto* output = Id(new QLineEdit(errors), 1033);
    auto* errorProgram = Id(new QLineEdit(errors), 1065);
    auto* resetOutputs = Id(new QCheckBox("Reset Outputs", errors), 1074);
    g2->addWidget(errorOutput, 0, 0);
    g2->addWidget(output, 0, 1);
    g2->addWidget(new QLabel("Error Program:", errors), 1, 0);
    g2->addWidget(errorProgram, 1, 1);
    g2->addWidget(resetOutputs, 2, 0);
    v->addWidget(program);
    v->addWidget(errors);
    v->addStretch();
    // The handlers capture m by reference, which binds them to the page inside the sheet and not
    // to this block, so they stay valid after the block ends.
    RunModePage& m = sheet_.runMode;
    // The two boxes with an operand field go through ShowRunMode, which enables or disables that
    // field at once. The two reset boxes below only store their value.
    connect(startStop, &QCheckBox::toggled, this, [this](bool on) {
      sheet_.runMode.startStop = on;
      ShowRunMode();
    });
    connect(errorOutput, &QCheckBox::toggled, this, [this](bool on) {
      sheet_.runMode.errorOutput = on;
      ShowRunMode();
    });
    connect(resetPrograms, &QCheckBox::toggled, this, [&m](bool on) { m.resetPrograms = on; });
    connect(resetOutputs, &QCheckBox::toggled, this, [&m](bool on) { m.resetOutputs = on; });
    // textEdited fires for the user's typing only, so filling the fields with setText further down
    // does not write back into the model.
    connect(input, &QLineEdit::textEdited, this, [&m](const QString& t) { m.runStopInputText = platui::QStringToAnsi(t); });
    connect(output, &QLineEdit::textEdited, this, [&m](const QString& t) { m.errorOutputText = platui::QStringToAnsi(t); });
    connect(stop, &QLineEdit::textEdited, this, [&m](const QString& t) { m.stopProgramText = platui::QStringToAnsi(t); });
    connect(errorProgram, &QLineEdit::textEdited, this,
            [&m](const QString& t) { m.errorProgramText = platui::QStringToAnsi(t); });
    pages_[ControllerSettingsSheet::kRunMode] = page;
  }
  // Drives.
  {
    auto* page = new QWidget;
    page->setObjectName("331");
    auto* g = new QGridLayout(page);
    DrivesPage& m = sheet_.drives;
    const auto& letters = DrivesPage::Letters();
    struct Row {
      const char* label;
      int id;
      std::string* value;
    } rows[] = {{"Project File:", 1044, &m.project}, {"Startup Batch:", 1078, &m.startup},
                {"ZVK Kernel:", 1046, &m.kernel}};
    int r = 0;
    for (const Row& row : rows) {
      g->addWidget(new QLabel(row.label, page), r, 0);
      auto* c = Combo(page, row.id, letters, *row.value);
      c->setEnabled(m.enabled);
      // The rows array ends with this block, so the handler keeps a copy of the pointer to the
      // model's string and not a reference to the row.
      std::string* value = row.value;
      // Connected after Combo has made its selection, so opening the sheet does not alter the
      // stored text, not even its case.
      connect(c, &QComboBox::currentTextChanged, this, [value](const QString& t) { *value = platui::QStringToAnsi(t); });
      g->addWidget(c, r++, 1);
    }
    g->setRowStretch(r, 1);
    pages_[ControllerSettingsSheet::kDrives] = page;
  }
  // Options.
  {
    auto* page = new QWidget;
    page->setObjectName("332");
    auto* g = new QGridLayout(page);
    OptionsPage& m = sheet_.options;
    g->addWidget(new QLabel("Controller COM Port:", page), 0, 0);
    auto* port = Combo(page, 1048, m.ports, m.port);
    // A disabled port still shows its value, and the model hands it on unchanged.
    port->setEnabled(m.portEnabled);
    connect(port, &QComboBox::currentTextChanged, this, [&m](const QString& t) { m.port = platui::QStringToAnsi(t); });
    g->addWidget(port, 0, 1);
    g->addWidget(new QLabel("Additional Parameters:", page), 1, 0);
    auto* params = Id(new QLineEdit(Q(m.params), page), 1130);
    connect(params, &QLineEdit::textEdited, this, [&m](const QString& t) { m.params = platui::QStringToAnsi(t); });
    g->addWidget(params, 1, 1);
    g->setRowStretch(2, 1);
    pages_[ControllerSettingsSheet::kOptions] = page;
  }
  // Password.
  {
    auto* page = new QWidget;
    page->setObjectName("333");
    auto* v = new QVBoxLayout(page);
    v->addWidget(new QLabel("Enter a password that will be activated when this project is loaded:", page));
    auto* pw = Id(new QLineEdit(Q(sheet_.password), page), 1079);
    pw->setEchoMode(QLineEdit::Password);
    connect(pw, &QLineEdit::textEdited, this, [this](const QString& t) { sheet_.password = platui::QStringToAnsi(t); });
    v->addWidget(pw);
    v->addStretch();
    pages_[ControllerSettingsSheet::kPassword] = page;
  }
  // Download.
  {
    auto* page = new QWidget;
    page->setObjectName("330");
    auto* v = new QVBoxLayout(page);
    DownloadPage& m = sheet_.download;
    auto* autostart = Id(new QCheckBox("Autostart after download", page), 1072);
    auto* stop = Id(new QCheckBox("Stop project before download", page), 1008);
    auto* del = Id(new QCheckBox("Delete project before download", page), 1136);
    auto* sources = Id(new QCheckBox("Download source files", page), 1047);
    // Id 1048 is also that of the COM port list on the Options page. The ids are unique only
    // within a page, so controls must be looked up from their page and not from the whole window.
    auto* drivers = Id(new QCheckBox("Download modified driver files", page), 1048);
    for (QCheckBox* c : {autostart, stop, del, sources, drivers}) v->addWidget(c);
    v->addStretch();
    // clicked, unlike toggled, is not sent when ShowDownload sets the boxes from the model.
    connect(autostart, &QCheckBox::clicked, this, [&m](bool on) { m.autostart = on; });
    // Stop and Delete exclude each other in the model, so both boxes are drawn again after either
    // one is clicked.
    connect(stop, &QCheckBox::clicked, this, [this](bool on) {
      sheet_.download.SetStopPrograms(on);
      ShowDownload();
    });
    connect(del, &QCheckBox::clicked, this, [this](bool on) {
      sheet_.download.SetDeleteProject(on);
      ShowDownload();
    });
    connect(sources, &QCheckBox::clicked, this, [&m](bool on) { m.sources = on; });
    connect(drivers, &QCheckBox::clicked, this, [&m](bool on) { m.newDrivers = on; });
    pages_[ControllerSettingsSheet::kDownload] = page;
  }
  // The tabs are added in the order of the model's page numbers. The currentChanged handler passes
  // the tab index to SetActive as it is, so the two orders must stay the same. The tab widget
  // takes ownership of the pages here.
  for (int i = 0; i < ControllerSettingsSheet::kPages; ++i)
    tabs_->addTab(pages_[i], ControllerSettingsSheet::PageTitle(i));
  {
    RunModePage& m = sheet_.runMode;
    auto* p = pages_[ControllerSettingsSheet::kRunMode];
    platui::Control<QLineEdit>(p, 1031)->setText(Q(m.runStopInputText));
    platui::Control<QLineEdit>(p, 1033)->setText(Q(m.errorOutputText));
    platui::Control<QLineEdit>(p, 1065)->setText(Q(m.errorProgramText));
    platui::Control<QLineEdit>(p, 1066)->setText(Q(m.stopProgramText));
  }
  ShowRunMode();
  ShowDownload();

  // A page that refuses to be left keeps the sheet on it.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    // The handler is connected after the tabs were added, so the first tab becoming current does
    // not reach the model.
    if (sheet_.SetActive(index)) {
      // Entering this page can clear and disable Autostart in the model, depending on the
      // start/stop choice in Run Mode.
      if (index == ControllerSettingsSheet::kDownload) ShowDownload();
      return;
    }
    // The tab has already changed when the model refuses, so it is set back here. Blocking the
    // signal keeps this step from entering the handler again.
    QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(sheet_.Active());
    // The model gives the id of the field it refused, or 0 when there is none.
    if (int focus = sheet_.runMode.Focus()) {
      if (auto* w = platui::Control<QWidget>(pages_[ControllerSettingsSheet::kRunMode], focus)) w->setFocus();
    }
  });

  top->addWidget(OkCancel(this));
}

// Gives null for an index outside the sheet's pages.
QWidget* CControllerSettingsDlg::Page(int page) const {
  return page >= 0 && page < ControllerSettingsSheet::kPages ? pages_[page] : nullptr;
}

void CControllerSettingsDlg::ShowRunMode() {
  const RunModePage& m = sheet_.runMode;
  QWidget* p = pages_[ControllerSettingsSheet::kRunMode];
  auto check = [p](int id, bool on, bool enabled) {
    auto* c = platui::Control<QCheckBox>(p, id);
    // Without the blocker setChecked would send toggled, and the handlers of Start/Stop Input and
    // Error Output would call this method again from within itself.
    QSignalBlocker block(c);
    c->setChecked(on);
    c->setEnabled(enabled);
  };
  check(1030, m.startStop, true);
  check(1073, m.resetPrograms, true);
  check(1074, m.resetOutputs, m.ResetOutputsEnabled());
  check(1032, m.errorOutput, true);
  platui::Control<QLineEdit>(p, 1031)->setEnabled(m.RunStopInputEnabled());
  platui::Control<QLineEdit>(p, 1033)->setEnabled(m.ErrorOutputEnabled());
}

void CControllerSettingsDlg::ShowDownload() {
  const DownloadPage& m = sheet_.download;
  QWidget* p = pages_[ControllerSettingsSheet::kDownload];
  auto check = [p](int id, bool on, bool enabled) {
    auto* c = platui::Control<QCheckBox>(p, id);
    QSignalBlocker block(c);
    c->setChecked(on);
    c->setEnabled(enabled);
  };
  check(1072, m.autostart, m.autostartEnabled);
  check(1008, m.stopPrograms, true);
  check(1136, m.deleteProject, m.deleteEnabled);
  check(1047, m.sources, true);
  check(1048, m.newDrivers, true);
}

// A refusal leaves the window open. Ok checks Run Mode whichever tab is in front and makes it the
// active page when it fails, so the tab is switched there before the focus goes to the refused
// field. The signal is blocked because the model has already changed its page.
void CControllerSettingsDlg::accept() {
  if (!sheet_.Ok()) {
    QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(sheet_.Active());
    if (int focus = sheet_.runMode.Focus()) {
      if (auto* w = platui::Control<QWidget>(pages_[ControllerSettingsSheet::kRunMode], focus)) w->setFocus();
    }
    return;
  }
  QDialog::accept();
}

}  // namespace ws
