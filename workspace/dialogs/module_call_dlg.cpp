/*
 * Implements the dialog for a module call, with its operands, and the property sheet of a module
 * with its General, Log File and Parameters pages. The widgets work on model objects passed in by
 * reference or pointer, so the caller finds the entered values there and must keep those objects
 * alive as long as the window. In the call dialog a change of number or type goes to the model at
 * once and ShowModule() displays the result, while the operands are copied in accept(). In the
 * property sheet a page's fields reach its model when the page is left or OK is pressed, and a
 * refusal keeps the user on that page.
 */
#include "module_call_dlg.h"

#include <QComboBox>
#include <algorithm>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "wsframe/ansi_text.h"
#include "dialog_parts.h"
#include "platui/widgets.h"
#include "platui/ansi.h"

namespace ws {

namespace {

// Creates a line edit with its control id; the description fields that merely display model texts
// are made read-only.
QLineEdit* Edit(QWidget* parent, int id, bool readOnly) {
  auto* e = new QLineEdit(parent);
  platui::SetControlId(e, id);
  e->setReadOnly(readOnly);
  return e;
}

// The in-place edit of a description cell: its id and its limit.
class CellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    // Item flags make a whole row editable, not a single column, so the operand name in column 0
    // is protected here: without an editor it cannot be changed.
    if (i.column() != 1) return nullptr;
    QWidget* w = QStyledItemDelegate::createEditor(parent, o, i);
    // The length limit can be set just on a line edit; another kind of editor is returned as the
    // base class made it.
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      e->setMaxLength(static_cast<int>(ModuleParamsPage::kMaxText));
      platui::SetControlId(e, kIdCellEdit);
    }
    return w;
  }
};

}  // namespace

// ---- the Module Call dialog ----

CModuleCallDlg::CModuleCallDlg(ModuleCallModel& model, QWidget* parent, std::function<core::ModuleEntry*()> selectModule,
                               std::function<bool(std::string&)> pickOperand)
    : QDialog(parent), model_(model), selectModule_(std::move(selectModule)), pickOperand_(std::move(pickOperand)) {
  setObjectName("371");
  setWindowTitle("Module Call");
  auto* grid = new QGridLayout(this);
  type_ = new QComboBox(this);
  platui::SetControlId(type_, 1052);
  type_->addItems({"CFM", "CMP"});
  grid->addWidget(type_, 0, 0);
  number_ = Edit(this, 1049, false);
  number_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), number_));
  grid->addWidget(number_, 0, 1);
  auto* browse = new QPushButton("...", this);
  platui::SetControlId(browse, kIdCallBrowse);
  browse->setMaximumWidth(32);
  grid->addWidget(browse, 0, 2);
  description_ = Edit(this, kIdCallDescription, true);
  grid->addWidget(description_, 0, 3);
  for (int list = 0; list < 2; ++list) {
    // Each list takes a heading and kParamCount rows below the module's row 0. With n parameters
    // the inputs start in row 1, the outputs in row n + 2, and the buttons stand in row 2n + 3.
    const int top = 1 + list * (core::kParamCount + 1);
    grid->addWidget(new QLabel(list == 0 ? "Inputs" : "Outputs", this), top, 0);
    for (int r = 0; r < core::kParamCount; ++r) {
      grid->addWidget(new QLabel(list == 0 ? "WITH" : "TO", this), top + 1 + r, 0);
      // The ids of a list are consecutive: the base id plus the row. The button and text ids below
      // follow the same scheme.
      operands_[list][r] = Edit(this, (list == 0 ? kIdInputOperand : kIdOutputOperand) + r, false);
      grid->addWidget(operands_[list][r], top + 1 + r, 1);
      auto* pick = new QPushButton("...", this);
      platui::SetControlId(pick, (list == 0 ? kIdInputPick : kIdOutputPick) + r);
      pick->setMaximumWidth(32);
      grid->addWidget(pick, top + 1 + r, 2);
      texts_[list][r] = Edit(this, (list == 0 ? kIdInputText : kIdOutputText) + r, true);
      grid->addWidget(texts_[list][r], top + 1 + r, 3);
      // A local copy of the pointer, so each button's slot keeps the edit of its own row after the
      // loop has moved on.
      QLineEdit* target = operands_[list][r];
      connect(pick, &QPushButton::clicked, this, [this, target] {
        // The picker receives the present operand and may replace it; the field changes just when
        // it returns true.
        std::string text = platui::QStringToAnsi(target->text());
        if (pickOperand_ && pickOperand_(text)) target->setText(Q(text));
      });
    }
  }
  grid->setColumnStretch(3, 1);
  grid->addWidget(OkCancel(this), 2 * (core::kParamCount + 1) + 1, 0, 1, 4);
  // Runs on every keystroke, so the descriptions follow the number while it is being typed.
  connect(number_, &QLineEdit::textChanged, this, [this](const QString& t) {
    model_.SetNumberText(platui::QStringToAnsi(t));
    ShowModule();
  });
  connect(type_, &QComboBox::currentIndexChanged, this, [this](int i) {
    model_.SetTypeIndex(i);
    ShowModule();
  });
  connect(browse, &QPushButton::clicked, this, [this] {
    // With no selection function or no module chosen, the dialog keeps what it shows.
    core::ModuleEntry* m = selectModule_ ? selectModule_() : nullptr;
    if (!m) return;
    model_.Choose(m);
    ShowModule();
  });
  resize(520, 520);
  ShowModule();
}

bool CModuleCallDlg::Run(ModuleCallModel& model, QWidget* parent, const std::function<core::ModuleEntry*()>& selectModule,
                         const std::function<bool(std::string&)>& pickOperand) {
  // The module is chosen before the dialog exists. When the selection gives none, the dialog is
  // not opened and the result is false, the same as for Cancel.
  core::ModuleEntry* m = selectModule ? selectModule() : nullptr;
  if (!m) return false;
  model.Choose(m);
  CModuleCallDlg dlg(model, parent, selectModule, pickOperand);
  return dlg.exec() == QDialog::Accepted;
}

void CModuleCallDlg::ShowModule() {
  // The dialog's own filling must not search again.
  const QSignalBlocker b1(number_), b2(type_);
  // The text is set just when it differs. After a keystroke it normally equals the model's, and
  // setting it again would move the cursor to the end in the middle of typing.
  if (platui::QStringToAnsi(number_->text()) != model_.NumberText()) number_->setText(Q(model_.NumberText()));
  type_->setCurrentIndex(model_.TypeIndex());
  const core::ModuleParams& d = model_.Descriptions();
  description_->setText(AnsiToQString(d.info));
  for (int r = 0; r < core::kParamCount; ++r) {
    texts_[0][r]->setText(Q(d.inputs[static_cast<std::size_t>(r)]));
    texts_[1][r]->setText(Q(d.outputs[static_cast<std::size_t>(r)]));
  }
}

void CModuleCallDlg::accept() {
  // The operands are not tracked while they are typed, so they are collected here, before the
  // model decides in Accept(). When it refuses, the dialog stays open with the focus on the
  // number.
  for (int r = 0; r < core::kParamCount; ++r) {
    model_.operands.inputs[static_cast<std::size_t>(r)] = platui::QStringToAnsi(operands_[0][r]->text());
    model_.operands.outputs[static_cast<std::size_t>(r)] = platui::QStringToAnsi(operands_[1][r]->text());
  }
  if (model_.Accept()) {
    QDialog::accept();
  } else {
    number_->setFocus();
  }
}

// ---- the Parameters page ----

CModuleMFUDlg::CModuleMFUDlg(ModuleParamsPage& page, int notation, QWidget* parent) : QWidget(parent), page_(page) {
  setObjectName("517");
  auto* box = new QVBoxLayout(this);
  box->addWidget(new QLabel("Description:", this));
  description_ = Edit(this, kIdCallDescription, false);
  description_->setText(AnsiToQString(page_.description));
  box->addWidget(description_);
  // One pixel is added to the average character width as a reserve. An average of 7 gives 8, and
  // so columns of 40 and 240 pixels for 5 and 30 characters.
  const int charWidth = fontMetrics().averageCharWidth() + 1;
  for (int list = 0; list < 2; ++list) {
    box->addWidget(new QLabel(list == 0 ? "Input Parameters:" : "Output Parameters:", this));
    auto* l = new QTreeWidget(this);
    platui::SetControlId(l, list == 0 ? kIdInputList : kIdOutputList);
    l->setHeaderLabels({"", "Description"});
    l->setColumnWidth(0, 5 * charWidth);
    l->setColumnWidth(1, 30 * charWidth);
    l->setRootIsDecorated(false);
    l->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The list is the delegate's parent and deletes it; setItemDelegate() does not take ownership.
    l->setItemDelegate(new CellDelegate(l));
    l->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                       QAbstractItemView::EditKeyPressed);
    // Enter on a row edits its description instead of pressing the sheet's default button.
    l->installEventFilter(this);
    // Row r stands for parameter r, and Take() reads the rows back by the same index, so these
    // lists must not be sorted or filtered.
    for (int r = 0; r < core::kParamCount; ++r) {
      auto* item = new QTreeWidgetItem(l, {Q(ModuleParamsPage::OperandName(notation, r)), Q(page_.Cell(list, r))});
      item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    // The operand names must show whole whatever the style's cell margins.
    l->resizeColumnToContents(0);
    // Fitting to the contents may make the column narrower than planned, so five characters remain
    // the minimum.
    l->setColumnWidth(0, std::max(l->columnWidth(0), 5 * charWidth));
    // Column 1 is made current because the keyboard edits the current cell, and column 0 has no
    // editor.
    if (l->topLevelItemCount() > 0) l->setCurrentItem(l->topLevelItem(0), 1);
    lists_[list] = l;
    box->addWidget(l);
  }
}

// Both lists share this filter, so the watched object is compared with each. The key is consumed
// when the list has a current item; otherwise it goes on as usual.
bool CModuleMFUDlg::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    for (QTreeWidget* l : lists_)
      if (o == l && (key == Qt::Key_Return || key == Qt::Key_Enter) && l->currentItem()) {
        l->editItem(l->currentItem(), 1);
        return true;
      }
  }
  return QWidget::eventFilter(o, e);
}

// Copies the fields into the page object without judging them; LeavePage() then asks Leave()
// whether they are acceptable.
void CModuleMFUDlg::Take() {
  page_.description = QStringToAnsi(description_->text());
  for (int list = 0; list < 2; ++list)
    for (int r = 0; r < core::kParamCount; ++r) page_.SetCell(list, r, platui::QStringToAnsi(lists_[list]->topLevelItem(r)->text(1)));
}

// ---- the property sheet ----

CModulePropertiesDlg::CModulePropertiesDlg(ModuleNewModel& general, const std::string& info,
                                           const std::string& languageLine, const std::string* log,
                                           ModuleParamsPage* params, int notation, QWidget* parent)
    : QDialog(parent), general_(general), params_(params) {
  setWindowTitle("Program Properties");
  auto* box = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  box->addWidget(tabs_);

  generalPage_ = new QWidget(tabs_);
  generalPage_->setObjectName("377");
  auto* grid = new QGridLayout(generalPage_);
  grid->addWidget(new QLabel("Type:", generalPage_), 0, 0);
  type_ = new QComboBox(generalPage_);
  platui::SetControlId(type_, 1052);
  // The order of the entries is the meaning of general_.type: 0 is Program, 1 CMP and 2 CFM.
  // LeavePage() stores the index back, so the entries must not be rearranged on their own.
  type_->addItems({"Program", "CMP", "CFM"});
  type_->setCurrentIndex(general_.type);
  grid->addWidget(type_, 0, 1);
  grid->addWidget(new QLabel("Number:", generalPage_), 0, 2);
  number_ = Edit(generalPage_, 1049, false);
  number_->setText(Q(general_.numberText));
  grid->addWidget(number_, 0, 3);
  grid->addWidget(new QLabel("Version:", generalPage_), 0, 4);
  version_ = new QComboBox(generalPage_);
  platui::SetControlId(version_, 1050);
  for (const std::string& v : ModuleNewModel::VersionItems()) version_->addItem(Q(v));
  // A module of version 0 shows its version, though the list offers only 1 to 9.
  version_->setPlaceholderText("0");
  version_->setCurrentIndex(general_.versionIndex);
  grid->addWidget(version_, 0, 5);
  grid->addWidget(new QLabel("Comment:", generalPage_), 1, 0);
  comment_ = Edit(generalPage_, 1027, false);
  comment_->setMaxLength(static_cast<int>(ModuleNewModel::kMaxComment));
  comment_->setText(AnsiToQString(general_.comment));
  grid->addWidget(comment_, 1, 1, 1, 5);
  auto* infoText = new QLabel(AnsiToQString(info), generalPage_);
  platui::SetControlId(infoText, 1051);
  infoText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(infoText, 2, 0, 1, 6);
  auto* language = new QLabel(Q(languageLine), generalPage_);
  platui::SetControlId(language, kIdLanguageText);
  grid->addWidget(language, 3, 0, 1, 6);
  grid->setRowStretch(4, 1);
  tabs_->addTab(generalPage_, "General");

  // A null log means that there is no such tab, and the same holds for the parameters below. An
  // empty log still gets its page.
  if (log) {
    auto* page = new QWidget(tabs_);
    page->setObjectName("374");
    auto* l = new QVBoxLayout(page);
    auto* text = new QPlainTextEdit(AnsiToQString(*log), page);
    platui::SetControlId(text, kIdLogText);
    text->setReadOnly(true);
    l->addWidget(text);
    tabs_->addTab(page, "Log File");
  }
  if (params_) {
    paramsPage_ = new CModuleMFUDlg(*params_, notation, tabs_);
    tabs_->addTab(paramsPage_, "Parameters");
  }
  box->addWidget(OkCancel(this));
  // A page that refuses to be left keeps the sheet on it.
  active_ = tabs_->currentWidget();
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int) {
    QWidget* next = tabs_->currentWidget();
    if (next == active_) return;
    if (LeavePage(active_)) {
      active_ = next;
      return;
    }
    // The switch has already happened and is taken back here. The blocker keeps this second change
    // from reaching other receivers of the signal and from running the slot again.
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentWidget(active_);
  });
  // Wide enough for the file's path in the information lines, within the screen.
  int width = std::max(480, infoText->sizeHint().width() + 60);
  if (const QScreen* screen = this->screen()) width = std::min(width, screen->availableGeometry().width() - 40);
  infoText->setToolTip(infoText->text());
  resize(width, 460);
}

// Moves the page's fields into its model and lets the model accept or refuse them. The log page
// has nothing to check and can be left at any time.
bool CModulePropertiesDlg::LeavePage(QWidget* page) {
  if (page == generalPage_) {
    general_.comment = QStringToAnsi(comment_->text());
    general_.numberText = platui::QStringToAnsi(number_->text());
    general_.versionIndex = version_->currentIndex();
    general_.type = type_->currentIndex();
    if (!general_.Accept()) {
      number_->setFocus();
      return false;
    }
  } else if (paramsPage_ && page == paramsPage_) {
    // Take() must come first, since Leave() can judge just what is already in the page object.
    paramsPage_->Take();
    if (!params_->Leave()) return false;
  }
  return true;
}

// Checking the visible page is enough: the others were checked when the user left them, or were
// not opened and still hold their initial values.
void CModulePropertiesDlg::accept() {
  if (LeavePage(tabs_->currentWidget())) QDialog::accept();
}

}  // namespace ws
