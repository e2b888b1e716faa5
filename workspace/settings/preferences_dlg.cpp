/*
 * Builds the tabbed preferences dialog over a PreferencesSheet that it refers to but does not own,
 * so the sheet has to outlive the dialog. Each page's controls are filled from that page's model
 * and connected afterwards, and their slots write every change straight back into the model.
 * Switching tabs and pressing OK ask the sheet first, and its refusal keeps the page or the dialog
 * where it is; Cancel is passed on to the sheet as well. The Communication page also runs a
 * one-second timer that looks up the typed address in the controller search and paints a status
 * light.
 */
#include "preferences_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QPainter>
#include <QTabWidget>
#include <QTimer>

#include "controller_settings_dlg.h"
#include "wsframe/editor_font.h"
#include "platui/choosers.h"
#include "core/services.h"
#include "ctlsearchui/search_dialogs.h"
#include "platui/filedialog.h"
#include "platui/printer.h"
#include "dialog_parts.h"
#include "platui/widgets.h"
#include "wsframe/message_box.h"
#include "plat/resources.h"
#include "platui/ansi.h"

namespace ws {

namespace {

// Height 0 stands for "no font set" and gives back an untouched FontChoice. AddFontField relies on
// its face then being empty to pick a starting face of its own.
platui::FontChoice ChoiceOf(const core::FontDesc& f) {
  platui::FontChoice c;
  if (f.height == 0) return c;
  c.face = f.faceName;
  c.points = core::ProgramSettings::HeightToPoints(f);
  c.weight = f.weight;
  c.italic = f.italic;
  return c;
}

// The way back from ChoiceOf, with points turned into a height at screen resolution. The face is
// cut to 31 characters, the room a Windows LOGFONT face name has beside its terminating zero.
core::FontDesc DescOf(const platui::FontChoice& c) {
  core::FontDesc f;
  f.faceName = c.face.substr(0, 31);
  f.height = core::PointsToHeight(c.points, core::kScreenResolution);
  f.weight = c.weight;
  f.italic = c.italic;
  return f;
}

// The red part sits in the lowest byte, as in a Windows COLORREF: 0x00B400 gives QColor(0, 180, 0)
// and 0x0000FF gives pure red. The top byte is ignored.
QColor ColorOf(std::uint32_t ref) {
  return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF), static_cast<int>((ref >> 16) & 0xFF));
}

// The font field: "(default)" or the font's size and face, drawn in that font.
void ShowFont(QLabel* field, const FontField& f, const QFont& fallback) {
  field->setText(platui::AnsiToQString(f.Text()));
  field->setFont(FontOfDesc(f.font, fallback));
}

QLabel* FontLabel(QWidget* page) {
  auto* field = Id(new QLabel(page), 1063);
  field->setFrameShape(QFrame::Panel);
  field->setFrameShadow(QFrame::Sunken);
  field->setAutoFillBackground(true);
  QPalette pal = field->palette();
  // A label paints its background with the Window role, so the Base and Text colours are copied
  // over to make it look like an edit field.
  pal.setColor(QPalette::Window, pal.color(QPalette::Base));
  pal.setColor(QPalette::WindowText, pal.color(QPalette::Text));
  field->setPalette(pal);
  field->setMinimumHeight(32);
  return field;
}

// The slot keeps the raw pointer, so value must point into something that lives as long as dlg,
// here the sheet's page models. The state is set before connecting, so filling the box does not
// write to the model.
QCheckBox* Check(QWidget* page, QDialog* dlg, const char* text, int id, bool* value) {
  auto* c = Id(new QCheckBox(text, page), id);
  c->setChecked(*value);
  QObject::connect(c, &QCheckBox::toggled, dlg, [value](bool on) { *value = on; });
  return c;
}

QSpinBox* Number(QWidget* page, QDialog* dlg, int id, int* value, int low, int high) {
  auto* e = Id(new QSpinBox(page), id);
  // The range has to come before the value: a fresh QSpinBox holds 0 to 99 and would clamp a
  // stored 150 to 99. As the slot is connected last, even a clamped start value does not reach the
  // model until the user changes it.
  e->setRange(low, high);
  e->setValue(*value);
  QObject::connect(e, &QSpinBox::valueChanged, dlg, [value](int v) { *value = v; });
  return e;
}

}  // namespace

CPreferencesDlg::CPreferencesDlg(PreferencesSheet& sheet, QWidget* parent, int notation)
    : QDialog(parent), sheet_(sheet) {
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
    // The slots below capture m by reference, which binds them to the page inside the sheet and
    // not to this block, so they stay valid after the constructor returns.
    GeneralPage& m = sheet_.general;
    g->addWidget(new QLabel("Project directory:", page), 0, 0, 1, 2);
    auto* folder = Id(new QComboBox(page), 1019);
    folder->setEditable(true);
    for (const auto& f : m.Folders()) folder->addItem(platui::PathToQString(f));
    if (m.SelectedFolder() >= 0) folder->setCurrentIndex(m.SelectedFolder());
    // Adding items and selecting an index both change the edit text, so the model's own text is
    // put in after them. It may be a folder that is not in the list. The slot is connected only
    // afterwards, so none of these steps overwrites folderText.
    folder->setEditText(platui::PathToQString(m.folderText));
    connect(folder, &QComboBox::currentTextChanged, this, [&m](const QString& t) { m.folderText = platui::QStringToPath(t); });
    g->addWidget(folder, 1, 0);
    auto* browse = Id(new QPushButton("Browse", page), 1089);
    g->addWidget(browse, 1, 1);
    connect(browse, &QPushButton::clicked, this, [this, folder] {
      platui::FileDialogRequest r;
      r.kind = platui::FileDialogRequest::kFolder;
      r.title = "Please select a directory";
      // The dialog starts from the full path of what is typed now, while the choice is put back in
      // relative form. Setting the edit text fires currentTextChanged, and that stores the folder
      // in the model.
      r.initial = FullProjectsFolder(sheet_.general.folderText);
      r.owner = this;
      std::string chosen;
      if (!platui::RunFileDialog(r, chosen)) return;
      folder->setEditText(platui::PathToQString(core::ProgramSettings().MakeRelativePath(chosen)));
    });
    struct Box {
      const char* text;
      int id;
      bool* value;
    } boxes[] = {{"Prompt for Allocation List entries", 1081, &m.autoAllocList},
                 {"Add symbol/operand to automatic comment", 1083, &m.autoHwComment},
                 {"Docking Project Window", 1082, &m.dockProjectTree}};
    // Rows 0 and 1 hold the folder. The three boxes take rows 2 to 4, the language label row 5 and
    // its list row 6, so the stretch ends up on the empty row 7.
    int r = 2;
    for (const Box& b : boxes) g->addWidget(Check(page, this, b.text, b.id, b.value), r++, 0, 1, 2);
    g->addWidget(new QLabel("Language:", page), r++, 0, 1, 2);
    auto* language = Id(new QComboBox(page), 1087);
    for (const auto& l : m.languages) language->addItem(Q(l.name));
    language->setCurrentIndex(m.language);
    connect(language, &QComboBox::currentIndexChanged, this, [&m](int i) { m.language = i; });
    g->addWidget(language, r++, 0);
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
    auto* modem = Id(new QRadioButton("use Modem", page), 1069);
    QRadioButton* const methods[] = {serial, tcp, modem};
    // The method number is the index into this array: 0 serial, 1 TCP/IP, 2 modem. It has to be
    // within 0 to 2 here.
    methods[m.link.method]->setChecked(true);
    for (int i = 0; i < 3; ++i)
      connect(methods[i], &QRadioButton::toggled, this, [&m, i](bool on) {
        // A switch fires toggled twice, once for the button going off and once for the one going
        // on; only the latter may set the method.
        if (on) m.link.method = i;
      });
    g->addWidget(serial, 0, 0);
    g->addWidget(tcp, 0, 1);
    g->addWidget(modem, 0, 2);
    g->addWidget(new QLabel("Local COM Port:", page), 1, 0);
    auto* port = Id(new QComboBox(page), 1048);
    for (const auto& p : m.ports) port->addItem(Q(p));
    // MatchFixedString compares without regard to case. A port that is not in the list gives index
    // -1, so nothing is selected, and link.port keeps its value because the slot is connected
    // later.
    port->setCurrentIndex(port->findText(Q(m.link.port), Qt::MatchFixedString));
    connect(port, &QComboBox::currentTextChanged, this, [&m](const QString& t) { m.link.port = platui::QStringToAnsi(t); });
    g->addWidget(port, 1, 1);
    g->addWidget(new QLabel("Baudrate:", page), 2, 0);
    auto* baud = Id(new QComboBox(page), 1020);
    for (const auto& b : CommunicationPage::BaudRates()) baud->addItem(Q(b));
    baud->setCurrentText(QString::number(m.link.baud));
    connect(baud, &QComboBox::currentTextChanged, this, [&m](const QString& t) { m.link.baud = t.toInt(); });
    g->addWidget(baud, 2, 1);
    g->addWidget(new QLabel("Controller IP Address:", page), 3, 0);
    // The validator only limits the typing: unfinished text such as "192.168." is accepted, and so
    // is a field above 255 such as "999".
    auto* address = Id(new QLineEdit(Q(m.link.address), page), 1071);
    // Four fields of digits; the page checks the value when it is left.
    address->setValidator(new QRegularExpressionValidator(
        QRegularExpression(R"(^(\d{1,3}(\.\d{0,3}){0,3})?$)"), address));
    connect(address, &QLineEdit::textChanged, this, [&m](const QString& t) { m.link.address = platui::QStringToAnsi(t); });
    g->addWidget(address, 3, 1);
    address_ = address;
    tcp_ = tcp;
    auto* search = Id(new QPushButton("Search", page), 2020);
    status_ = Id(new QLabel(page), 2021);
    g->addWidget(search, 3, 2);
    g->addWidget(status_, 3, 3);
    // Not a child of the sheet: its controls would be found among the sheet's own.
    search_ = std::make_unique<ctlsearchui::CSearchControllerDlg>(core::App().programDir() + "/Nesklar.so");
    connect(search, &QPushButton::clicked, this, [this] { SearchClicked(); });
    // The light follows typing at once; the timer below catches controllers that appear or vanish
    // while the address stays the same.
    connect(address, &QLineEdit::textChanged, this, [this] { UpdateStatusIcon(); });
    statusTimer_ = new QTimer(this);
    connect(statusTimer_, &QTimer::timeout, this, [this] { UpdateStatusIcon(); });
    // The first update reads search_, address_ and status_, so all three must be set before this
    // call.
    UpdateStatusIcon();
    statusTimer_->start(1000);
    g->addWidget(new QLabel("Modem:", page), 4, 0);
    auto* modems = Id(new QComboBox(page), 1657);
    for (const auto& name : m.modems) modems->addItem(Q(name));
    // An empty modem list gets -1, no selection, whatever index the model holds.
    modems->setCurrentIndex(m.modems.empty() ? -1 : m.modem);
    connect(modems, &QComboBox::currentIndexChanged, this, [&m](int i) { m.modem = i; });
    g->addWidget(modems, 4, 1);
    auto* save = Id(new QCheckBox("Save in Project", page), 1021);
    save->setChecked(m.saveInProject);
    save->setEnabled(m.projectOpen);
    connect(save, &QCheckBox::toggled, this, [&m](bool on) { m.saveInProject = on; });
    g->addWidget(save, 5, 0, 1, 2);
    g->setRowStretch(6, 1);
    tabs_->addTab(page, PreferencesSheet::PageTitle(PreferencesSheet::kCommunication));
  }
  AddStlPage(notation);
  AddLdrPage();
  AddPrintPage();
  // Tab indexes are handed to the sheet as page numbers, so the tabs have to be added in the
  // sheet's page order. This optional page comes last, and leaving it out shifts no other index.
  if (sheet_.Background()) AddBackgroundPage();
  // Done before currentChanged is connected, so that opening on the remembered page does not count
  // as leaving another one.
  tabs_->setCurrentIndex(sheet_.Active());
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (sheet_.SetActive(index)) return;
    // QTabWidget reports the change after it has switched, so a refused change is undone by going
    // back to the page the sheet still holds active. Without the blocker that step would call
    // SetActive again.
    QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(sheet_.Active());
  });

  top->addWidget(OkCancel(this));
  resize(460, 340);
}

// Puts the font label and its Default and Browse buttons in rows 0 to 2 of the grid, so callers
// continue at row 3; columns must be at least 2 for the two buttons. The slots keep a reference to
// f, which therefore has to outlive the dialog. An empty ready means that Browse has no condition.
void CPreferencesDlg::AddFontField(QWidget* page, QGridLayout* g, int columns, FontField& f, std::optional<QFont> shownIn,
                                   bool fixedPitch, std::function<bool()> ready) {
  auto* field = FontLabel(page);
  // With a face for "(default)" the field is drawn in the font it names; else in the dialog's.
  auto show = [field, &f, shownIn] {
    if (shownIn) ShowFont(field, f, *shownIn);
    else field->setText(Q(f.Text()));
  };
  show();
  g->addWidget(new QLabel("Font:", page), 0, 0);
  g->addWidget(field, 1, 0, 1, columns);
  auto* def = Id(new QPushButton("Default", page), 1039);
  auto* browse = Id(new QPushButton("Browse", page), 1089);
  g->addWidget(def, 2, columns - 2);
  g->addWidget(browse, 2, columns - 1);
  connect(def, &QPushButton::clicked, this, [&f, show] {
    f.Default();
    show();
  });
  connect(browse, &QPushButton::clicked, this, [this, &f, show, shownIn, fixedPitch, ready] {
    // A false answer stops here, before the font dialog opens, and leaves the font as it was.
    if (ready && !ready()) return;
    platui::FontDialogRequest r;
    r.initial = ChoiceOf(f.font);
    // Without a font the dialog starts from the fixed default face.
    if (r.initial.face.empty() && fixedPitch && shownIn) {
      // Reached only on a fixed-pitch page with a known default face, as the STL page has. The LDR
      // page is not fixed-pitch and the print page passes no face, so theirs start from what
      // ChoiceOf gave.
      r.initial.face = platui::QStringToAnsi(shownIn->family());
      r.initial.points = shownIn->pointSize();
    }
    r.fixedPitchOnly = fixedPitch;
    r.owner = this;
    platui::FontChoice c;
    if (!platui::RunFontDialog(r, c)) return;
    f.Choose(DescOf(c));
    show();
  });
}

void CPreferencesDlg::AddStlPage(int notation) {
  auto* page = new QWidget;
  page->setObjectName("322");
  auto* g = new QGridLayout(page);
  StlPage& m = sheet_.stl;
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  AddFontField(page, g, 3, m.font, fixed, true, {});
  auto* other = Check(page, this, "", 1082, &m.elseOtherwise);
  // The caption depends on the notation. With an empty one the box is hidden, but it is still
  // created and bound to its value.
  const std::string caption = StlPage::ElseCaption(notation);
  other->setText(Q(caption));
  other->setVisible(!caption.empty());
  g->addWidget(other, 3, 0, 1, 3);
  g->addWidget(Check(page, this, "Hide shortcuts when editor not active", 1005, &m.hideShortcuts), 4, 0, 1, 3);
  g->setRowStretch(5, 1);
  g->setColumnStretch(0, 1);
  tabs_->addTab(page, PreferencesSheet::PageTitle(PreferencesSheet::kStl));
}

void CPreferencesDlg::AddLdrPage() {
  auto* page = new QWidget;
  page->setObjectName("516");
  auto* g = new QGridLayout(page);
  LdrPage& m = sheet_.ldr;
  const QFont gui = QApplication::font();
  AddFontField(page, g, 3, m.font, gui, false, {});
  g->addWidget(new QLabel("Maximum rung comment size:", page), 3, 0);
  g->addWidget(Number(page, this, 1001, &m.maxCommentLines, -99999, 99999), 3, 1);
  g->addWidget(new QLabel("Lines", page), 3, 2);
  auto* perContact = Check(page, this, "Comments per contact", 1003, &m.commentsPerContact);
  g->addWidget(perContact, 4, 0, 1, 3);
  g->addWidget(new QLabel("Lines for variable comment:", page), 5, 0);
  auto* varLines = Number(page, this, 1002, &m.variableCommentLines, -99999, 99999);
  varLines->setEnabled(m.VariableLinesEnabled());
  // Check() connected its own slot first and Qt runs slots in the order of connection, so
  // commentsPerContact already holds the new state when VariableLinesEnabled() is asked.
  connect(perContact, &QCheckBox::toggled, this, [varLines, &m] { varLines->setEnabled(m.VariableLinesEnabled()); });
  g->addWidget(varLines, 5, 1);
  g->addWidget(new QLabel("Lines", page), 5, 2);
  g->addWidget(Check(page, this, "Rungs with linebreaks", 1004, &m.rungBreaks), 6, 0, 1, 3);
  g->addWidget(new QLabel("Online Flow Color (Lines and Bit Operands):", page), 7, 0);
  auto* color = Id(new QPushButton(page), 1064);
  color->setFlat(true);
  color->setAutoFillBackground(true);
  auto paint = [color, &m] {
    QPalette pal = color->palette();
    pal.setColor(QPalette::Button, ColorOf(m.flowColor));
    pal.setColor(QPalette::Window, ColorOf(m.flowColor));
    color->setPalette(pal);
    color->update();
  };
  paint();
  connect(color, &QPushButton::clicked, this, [this, &m, paint] {
    // The chosen colour arrives in c, and flowColor changes only when the dialog returns true; the
    // button is then repainted from the model.
    std::uint32_t c = 0;
    if (!platui::RunColorDialog(m.flowColor, c, this)) return;
    m.flowColor = c;
    paint();
  });
  g->addWidget(color, 7, 1, 1, 2);
  g->addWidget(Check(page, this, "Hide shortcuts when editor not active", 1005, &m.hideShortcuts), 8, 0, 1, 3);
  g->setRowStretch(9, 1);
  g->setColumnStretch(0, 1);
  tabs_->addTab(page, PreferencesSheet::PageTitle(PreferencesSheet::kLdr));
}

void CPreferencesDlg::AddPrintPage() {
  auto* page = new QWidget;
  page->setObjectName("323");
  auto* g = new QGridLayout(page);
  PrintPage& m = sheet_.print;
  // The printer first: its fonts are the ones offered.
  AddFontField(page, g, 4, m.font, std::nullopt, true, [this] {
    // This runs at each Browse click, before the font dialog. When it returns false, the message
    // is shown and the font dialog stays closed.
    if (platui::RunPrintDialog(this, true)) return true;
    DoMessageBox("Error getting Printer DC.", plat::MB_OK | plat::MB_ICONSTOP);
    return false;
  });
  g->addWidget(new QLabel("Margins (mm):", page), 3, 0, 1, 4);
  struct Margin {
    const char* text;
    int id;
    int* value;
  } margins[] = {{"Left:", 1119, &m.left}, {"Right:", 1121, &m.right}, {"Top:", 1123, &m.top}, {"Bottom:", 1124, &m.bottom}};
  // Two margins share a row, each with a label and a box: Left (0) goes to row 4, columns 0 and 1,
  // Right (1) to row 4, columns 2 and 3, Top (2) and Bottom (3) to row 5 in the same way.
  int i = 0;
  for (const Margin& mg : margins) {
    g->addWidget(new QLabel(mg.text, page), 4 + i / 2, (i % 2) * 2);
    // Typed values outside 0 to 120 are held by the page's check, with its message.
    g->addWidget(Number(page, this, mg.id, mg.value, -9999, 9999), 4 + i / 2, (i % 2) * 2 + 1);
    ++i;
  }
  g->addWidget(Check(page, this, "Print STL line numbers", 2012, &m.lineNumbers), 6, 0, 1, 4);
  g->setRowStretch(7, 1);
  tabs_->addTab(page, PreferencesSheet::PageTitle(PreferencesSheet::kPrint));
}

void CPreferencesDlg::AddBackgroundPage() {
  auto* page = new QWidget;
  page->setObjectName("668");
  auto* g = new QGridLayout(page);
  // Dereferenced without a test, so this may be called only when the sheet has a background page,
  // as the constructor checks.
  BackgroundPage& m = *sheet_.Background();
  g->addWidget(new QLabel("Filename:", page), 0, 0);
  // The picture's file name is a file system path.
  auto* file = Id(new QLineEdit(platui::PathToQString(m.fileName), page), 2036);
  connect(file, &QLineEdit::textChanged, this, [&m](const QString& t) { m.fileName = platui::QStringToPath(t); });
  g->addWidget(file, 0, 1, 1, 3);
  auto* browse = Id(new QPushButton("Browse", page), 1089);
  g->addWidget(browse, 0, 4);
  // The position in this array is the mode number used with m.mode and SetMode(): Tile 0, Center
  // 1, Stretch 2, Custom 3. Reordering the entries would change what a mode means; the control ids
  // play no part in it.
  struct Mode {
    const char* text;
    int id;
  } modes[] = {{"Tile", 1004}, {"Center", 1003}, {"Stretch", 1008}, {"Custom", 1009}};
  QRadioButton* radios[4];
  for (int k = 0; k < 4; ++k) {
    radios[k] = Id(new QRadioButton(modes[k].text, page), modes[k].id);
    g->addWidget(radios[k], 1 + k, 0, 1, 2);
  }
  g->addWidget(new QLabel("X:", page), 4, 2);
  auto* x = Id(new QSpinBox(page), 1010);
  g->addWidget(x, 4, 3);
  g->addWidget(new QLabel("Y:", page), 5, 2);
  auto* y = Id(new QSpinBox(page), 1011);
  g->addWidget(y, 5, 3);
  auto* color = Id(new QPushButton("Background...", page), 1044);
  auto* reset = Id(new QPushButton("Reset", page), 1039);
  g->addWidget(color, 6, 0, 1, 2);
  g->addWidget(reset, 6, 2, 1, 2);
  g->setRowStretch(7, 1);
  for (QSpinBox* s : {x, y}) s->setRange(0, 2000);
  // Copies the model into the controls, and radios is captured by value so that the array outlives
  // this function. The spin boxes must be silent meanwhile: setting x would otherwise run origin()
  // with the old y still in its box and overwrite m.y before it is shown.
  auto show = [&m, file, radios, x, y] {
    QSignalBlocker b1(file), b2(x), b3(y);
    file->setText(platui::PathToQString(m.fileName));
    for (int k = 0; k < 4; ++k) {
      QSignalBlocker b(radios[k]);
      // The blocker covers just the button being set. Another button that Qt's auto-exclusion
      // switches off at that moment may still emit toggled(false), which the slot below ignores.
      radios[k]->setChecked(k == m.mode);
    }
    x->setValue(m.x);
    y->setValue(m.y);
    x->setEnabled(m.OriginEnabled());
    y->setEnabled(m.OriginEnabled());
  };
  show();
  for (int k = 0; k < 4; ++k)
    connect(radios[k], &QRadioButton::toggled, this, [&m, k, show](bool on) {
      if (!on) return;
      m.SetMode(k);
      // The mode decides whether X and Y can be edited, so the controls are loaded again after
      // each change.
      show();
    });
  // Both boxes are read whichever of them changed, since the model takes the origin as a pair.
  auto origin = [&m, x, y] { m.SetOrigin(x->value(), y->value()); };
  connect(x, &QSpinBox::valueChanged, this, origin);
  connect(y, &QSpinBox::valueChanged, this, origin);
  connect(browse, &QPushButton::clicked, this, [this, &m, show] {
    platui::FileDialogRequest r;
    r.kind = platui::FileDialogRequest::kOpen;
    r.filter = "Images (*.bmp, *.gif, *.jpg)|*.bmp;*.gif;*.jpg|All files (*.*)|*.*||";
    r.initial = m.fileName;
    r.flags = platui::kFdFileMustExist | platui::kFdPathMustExist | platui::kFdNoChangeDir;
    r.owner = window();
    std::string chosen;
    if (!platui::RunFileDialog(r, chosen)) return;
    // The model takes the picture first and show() then reloads every control from it, with the
    // file field blocked so that its text is not written back.
    m.Browse(chosen);
    show();
  });
  connect(color, &QPushButton::clicked, this, [this, &m] {
    std::uint32_t c = 0;
    if (platui::RunColorDialog(m.Color(), c, this)) m.SetColor(c);
  });
  connect(reset, &QPushButton::clicked, this, [&m, show] {
    m.Reset();
    show();
  });
  tabs_->addTab(page, PreferencesSheet::PageTitle(PreferencesSheet::kBackground));
}

// Defined here, where CSearchControllerDlg is a complete type, because destroying the unique_ptr
// search_ needs its destructor.
CPreferencesDlg::~CPreferencesDlg() = default;

void CPreferencesDlg::SearchClicked() {
  // UpdateStatusIcon refreshes the same model that the search dialog works on, so the timer rests
  // while that dialog is open.
  statusTimer_->stop();
  if (search_->exec() == QDialog::Accepted) {
    // Setting the text and the radio button goes through their slots, and these store the address
    // and method 1 (TCP/IP) in the model. A cancelled search changes neither.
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
  for (const auto& d : m.Items()) answers_ = answers_ || (d.alive && d.address == platui::QStringToAnsi(address_->text()));
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setBrush(answers_ ? QColor(0, 180, 0) : QColor(160, 160, 160));
  painter.drawEllipse(2, 2, 12, 12);
  status_->setPixmap(p);
}

// The sheet takes over the values first; when it refuses, the dialog stays open with everything
// typed still in place.
void CPreferencesDlg::accept() {
  if (!sheet_.Ok()) return;
  QDialog::accept();
}

// Qt also comes here for Escape and for closing the window, so the sheet is told of the cancel on
// those ways too.
void CPreferencesDlg::reject() {
  sheet_.Cancel();
  QDialog::reject();
}

}  // namespace ws
