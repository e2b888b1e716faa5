/*
 * Holds the Module and Parameters pages of the property sheet and the dialog for bit-coded
 * parameters. A page keeps its working values in a model: Load fetches them, edits mark the page
 * modified, OnApply hands them on and OnCancel goes back to the stored state. Online, the
 * Parameters page writes to the terminal first and to the document only after that succeeded. Its
 * list asks the page for cell texts and edits, and the nodes refer to the entries of lines_ by
 * number. RegisterModulePages ties the pages to their places in the sheet.
 */
#include "remoteioui/pages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>

#include "plat/resources.h"
#include "platui/widgets.h"
#include "remoteio/download.h"
#include "remoteioui/commands.h"
#include "remoteioui/property_sheet.h"
#include "platui/ansi.h"

namespace rioui {
namespace {

QString Q(const std::string& s) { return platui::AnsiToQString(s); }

template <class W>
W* WithId(W* w, int id) {
  platui::SetControlId(w, id);
  return w;
}

void Warn(const std::string& text, unsigned icon = plat::MB_ICONEXCLAMATION) {
  plat::MessageBox(text, "ZVK", plat::MB_OK | icon);
}

// Turns a bit number into the flag word for uploads and downloads: Bit(4) is 0x10. The number must
// lie between 0 and 31.
constexpr std::uint32_t Bit(int b) { return 1u << b; }

}  // namespace

// ---- Module page ----

CQJVModulePage::CQJVModulePage(const SheetContext& c, QWidget* parent)
    : CQJVSheetPage(parent), model_(*c.doc, c.slot, c.online) {
  type_ = WithId(new QLineEdit, kIdType);
  type_->setReadOnly(true);
  setting_ = WithId(new QComboBox, kIdSetting);
  iw_ = WithId(new QLineEdit, kIdIW);
  ow_ = WithId(new QLineEdit, kIdOW);
  comment_ = WithId(new QLineEdit, kIdComment);
  data_ = WithId(new QPlainTextEdit, kIdData);
  data_->setReadOnly(true);
  // One column for the values behind the longest label.
  data_->setTabStopDistance(data_->fontMetrics().horizontalAdvance("Serial number: ") + 8);
  edit_ = WithId(new QPushButton("Edit"), kIdEdit);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Type:"), 0, 0);
  grid->addWidget(type_, 0, 1, 1, 2);
  grid->addWidget(new QLabel("Setting:"), 1, 0);
  grid->addWidget(setting_, 1, 1);
  grid->addWidget(edit_, 1, 2);
  grid->addWidget(new QLabel("Offset IW:"), 2, 0);
  grid->addWidget(iw_, 2, 1);
  grid->addWidget(new QLabel("Offset OW:"), 3, 0);
  grid->addWidget(ow_, 3, 1);
  grid->addWidget(new QLabel("Comment:"), 4, 0);
  grid->addWidget(comment_, 4, 1, 1, 2);
  grid->addWidget(data_, 5, 0, 1, 3);
  // textEdited reports typing and not setText, so Fill does not mark the page changed; filling_
  // guards the same thing a second time.
  for (QLineEdit* e : {iw_, ow_, comment_})
    connect(e, &QLineEdit::textEdited, this, [this] {
      if (filling_) return;
      model_.changed = true;
      SetModified(true);
    });
  connect(setting_, &QComboBox::activated, this, [this](int entry) { OnVariant(entry); });
}

// When the model cannot load, the page has nothing to show and ends the whole sheet with -1.
// Sheet() is tested because the page can also stand without one.
void CQJVModulePage::OnInitDialog() {
  if (!model_.Load()) {
    if (Sheet()) Sheet()->EndSheet(-1);
    return;
  }
  Fill();
}

void CQJVModulePage::Fill() {
  // Stays set until the last field is written, so that signals raised on the way do not count as
  // edits.
  filling_ = true;
  const bool online = model_.Online();
  type_->setText(Q(model_.TypeText()));
  setting_->clear();
  edit_->setEnabled(false);
  edit_->hide();
  for (const std::string& name : model_.VariantNames()) setting_->addItem(Q(name));
  setting_->setCurrentIndex(model_.VariantEntry());
  setting_->setEnabled(!online);
  // The edit field breaks lines at the line feed alone; a carriage return left in would show up as
  // a further break.
  data_->setPlainText(Q(model_.DataText()).remove('\r'));
  iw_->setText(Q(model_.IWText()));
  ow_->setText(Q(model_.OWText()));
  iw_->setEnabled(!online && model_.HasIW());
  ow_->setEnabled(!online && model_.HasOW());
  // Set before the text, so that a stored comment is held to the same length as a typed one.
  comment_->setMaxLength(rio::kMaxComment);
  // Online the comment comes from the module itself, offline from the model's working copy, which
  // may hold a pending edit.
  comment_->setText(Q(online && model_.Module() ? model_.Module()->comment : model_.comment));
  comment_->setEnabled(!online);
  filling_ = false;
}

// Runs when the page is left and, for a changed page, before applying. Online, or with no module
// in the slot, there is nothing to save. A refusal shows the model's reason and returns false,
// which keeps the user on the page with the texts as typed.
bool CQJVModulePage::OnKillActive() {
  if (model_.Online() || !model_.Module()) return true;
  if (auto refused = model_.Save(platui::QStringToAnsi(iw_->text()), platui::QStringToAnsi(ow_->text()),
                                 platui::QStringToAnsi(comment_->text()))) {
    Warn(*refused);
    return false;
  }
  return true;
}

bool CQJVModulePage::OnApply() {
  // A page left with its edits checked; one never shown has nothing to check.
  if (model_.changed && !OnKillActive()) return false;
  model_.Apply();
  SetModified(false);
  return true;
}

// An unchanged page returns at once. Otherwise the model goes back first and Fill then reads it,
// since Fill shows whatever the model holds.
void CQJVModulePage::OnCancel() {
  if (!model_.changed) return;
  model_.Reset();
  Fill();
  SetModified(false);
}

void CQJVModulePage::OnVariant(int entry) {
  const rio::CQJVModule* m = model_.Module();
  // Entries count from 0 and variants from 1: entry 2 is variant 3, so choosing it while variant 3
  // is set does nothing.
  if (!m || entry < 0 || entry + 1 == m->variant) return;
  // The pages' pending changes go first: the change acts on the document at once.
  if (Sheet() && !Sheet()->Apply()) {
    // The box already shows the new entry although the change did not take place; filling the page
    // again sets it back to the variant in force.
    Fill();
    return;
  }
  if (!model_.ChangeVariant(entry)) {
    Fill();
    return;
  }
  // The other pages were built for the old variant, so the sheet builds them anew. Keep this the
  // last step, with nothing of this page used after it.
  if (Sheet()) Sheet()->RebuildPages();
  else Fill();
}

// ---- Parameters page ----

CQJVParametersPage::CQJVParametersPage(const SheetContext& c, QWidget* parent)
    : CQJVSheetPage(parent), context_(c), model_(*c.doc, c.slot, c.online, c.masterIndex) {
  list_ = WithId(new CEditListCtrl, kIdList);
  list_->SetOwner(this);
  list_->setColumnCount(2);
  list_->setHeaderLabels({Q(rio::ParamPageModel::ColumnText(0)), Q(rio::ParamPageModel::ColumnText(1))});
  // Both columns start equally wide: with an average character width of 6 that is 25 * 7 = 175
  // pixels. Fill later fits them to their contents.
  const int width = 25 * (list_->fontMetrics().averageCharWidth() + 1);
  list_->setColumnWidth(0, width);
  list_->setColumnWidth(1, width);
  list_->SetEmptyText(Q(model_.EmptyText()));
  defaults_ = WithId(new QPushButton("Defaults"), kIdDefaults);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(defaults_);
  row->addStretch();
  layout->addLayout(row);
  connect(defaults_, &QPushButton::clicked, this, [this] { OnDefaults(); });
}

QString CQJVParametersPage::Title() const { return Q(model_.Title()); }

void CQJVParametersPage::OnInitDialog() {
  if (!model_.Load()) {
    if (Sheet()) Sheet()->EndSheet(-1);
    return;
  }
  SetModified(false);
  Fill();
}

void CQJVParametersPage::OnSetActive() {
  // Online the page reads the terminal when it is first shown.
  if (initialised_) return;
  // Set before the read is even started, so a read that fails is not repeated when the user comes
  // back to the page; that takes a refresh.
  initialised_ = true;
  // After the sheet's own start, so the read's window runs in the sheet's loop.
  if (context_.online) QTimer::singleShot(0, this, [this] { OnRefresh(); });
}

// A node holds the number of its line plus one, and 0 stands for a folder. With three lines, 1 to
// 3 give a line while 0 and 4 give null. The pointer leads into lines_ and is good only until the
// next Fill.
const rio::ParamLine* CQJVParametersPage::LineOf(const rio::EditListNode& node) const {
  const std::size_t i = node.data;
  return i >= 1 && i <= lines_.size() ? &lines_[i - 1] : nullptr;
}

void CQJVParametersPage::Fill() {
  // The nodes go before lines_ is replaced, because their numbers refer to the old lines.
  list_->DeleteAllNodes();
  lines_ = model_.Lines();
  auto item = [](std::size_t index) { return rio::EditListItem{{}, true, 6, index + 1}; };
  if (model_.IsSystem()) {
    for (std::size_t i = 0; i < lines_.size(); ++i) list_->InsertNode(item(i), nullptr, rio::EditTree::At::Last);
  } else {
    rio::EditListNode* inputs =
        list_->InsertNode({rio::ParamPageModel::FolderText(true), false, 0, 0}, nullptr, rio::EditTree::At::Last);
    rio::EditListNode* outputs =
        list_->InsertNode({rio::ParamPageModel::FolderText(false), false, 0, 0}, nullptr, rio::EditTree::At::Last);
    // The node placed last, whichever folder it went to. A line marked AfterPrevious is inserted
    // relative to it; if such a line comes first, it goes to the top of the list instead.
    rio::EditListNode* previous = nullptr;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      switch (rio::PlaceOf(lines_[i])) {
        case rio::ParamPlace::Outputs: previous = list_->InsertNode(item(i), outputs, rio::EditTree::At::Last); break;
        case rio::ParamPlace::Inputs: previous = list_->InsertNode(item(i), inputs, rio::EditTree::At::Last); break;
        case rio::ParamPlace::AfterPrevious:
          previous = previous ? list_->InsertNode(item(i), previous)
                              : list_->InsertNode(item(i), nullptr, rio::EditTree::At::First);
          break;
      }
    }
    // Only now is it known which folders got lines. One without children is removed, so a module
    // with inputs alone shows no empty folder for outputs.
    for (rio::EditListNode* folder : {inputs, outputs}) {
      if (folder->firstChild) list_->Expand(folder, 2);
      else list_->DeleteNode(folder);
    }
  }
  if (list_->RowCount() > 0) {
    list_->resizeColumnToContents(0);
    list_->resizeColumnToContents(1);
    list_->SelectRow(0);
  }
}

// Besides giving the text this sets node.cellType, which BeginEdit and EndEdit read to choose the
// kind of edit. The value column of a node must therefore have been asked for before it is edited.
std::string CQJVParametersPage::CellText(rio::EditListNode& node, int column) {
  const rio::ParamLine* line = LineOf(node);
  if (!line) {
    node.cellType = rio::kCellNone;
    return column == 0 ? node.text : std::string();
  }
  if (column == 0) {
    // Stays empty offline or without a link, and the model then has to make the label from what it
    // has. Online the model can call it to read a parameter's text from the terminal; a failed
    // read gives an empty string.
    std::function<std::string(int)> ask;
    if (context_.online && context_.link)
      ask = [this](int param) {
        auto r = RunUpload(this, *context_.link, Bit(14), -1, param);
        return r ? r->paramText : std::string();
      };
    return model_.Label(*line, ask);
  }
  int cell = rio::kCellNone;
  std::string text = model_.ValueText(*line, cell);
  node.cellType = cell;
  return text;
}

// Lines, and the whole list of system parameters, have no image. A folder gets 1 when collapsed
// and 2 when open.
int CQJVParametersPage::StateImage(const rio::EditListNode& node) {
  if (LineOf(node) || model_.IsSystem()) return 0;
  return node.collapsed ? 1 : 2;
}

void CQJVParametersPage::Clicked(rio::EditListNode* node, bool onStateImage) {
  if (node && onStateImage && !LineOf(*node)) list_->Expand(node, 3);
}

void CQJVParametersPage::Changed() {
  model_.changed = true;
  SetModified(true);
}

// A button cell opens the dialog here and is finished on return, so the answer is true even after
// Cancel. The page counts as changed only if OK was pressed and the model took the value. Other
// cells get their values from the model and end in EndEdit.
bool CQJVParametersPage::BeginEdit(rio::EditListNode& node, rio::CellValues& values) {
  const rio::ParamLine* line = LineOf(node);
  if (!line) return false;
  if (node.cellType == rio::kCellButton) {
    auto value = model_.EditValue(*line);
    if (!value) return false;
    CQJVBitcodeDlg dlg(*line, *value, context_.slot, this);
    if (RunDialog(dlg) == CQJVBitcodeDlg::kIdOk && model_.WriteValue(*line, dlg.Value())) Changed();
    return true;
  }
  return model_.BeginEdit(*line, node.cellType, values);
}

bool CQJVParametersPage::EndEdit(rio::EditListNode& node, const std::optional<std::string>& text,
                                 const rio::CellValues& values) {
  // No text means that the edit ended without a new value: that counts as done, and nothing is
  // written or marked.
  if (!text) return true;
  const rio::ParamLine* line = LineOf(node);
  if (!line || !model_.EndEdit(*line, node.cellType, values)) return false;
  Changed();
  return true;
}

void CQJVParametersPage::OnDefaults() {
  list_->SelectRow(-1);
  model_.Defaults();
  Changed();
  list_->setFocus();
  // Defaults change the values but not the set of lines, so the rows are drawn again and not
  // rebuilt. The widths follow, since the new texts may be longer.
  list_->RedrawRow();
  if (list_->RowCount() > 0) {
    list_->resizeColumnToContents(0);
    list_->resizeColumnToContents(1);
    list_->SelectRow(0);
  }
}

bool CQJVParametersPage::OnApply() {
  if (!model_.changed) return true;
  rio::CQJVKonfDoc& doc = *context_.doc;
  if (context_.online) {
    if (!context_.link) return false;
    if (model_.IsSystem()) {
      // System parameters belong to the terminal and not to a module, so the slot is -1 and the 8
      // working bytes travel in the sequence itself.
      const bool written = RunDownload(this, *context_.link, [this](rio::DownloadSequence& d) {
        d.flags = Bit(4);
        d.slot = -1;
        std::memcpy(d.sysParams, model_.Working(), 8);
      });
      if (!written) return false;
    } else {
      // Reads the slot before writing to it. If the module found there does not match the one in
      // the document, its parameters must not be sent, and the page stays modified.
      auto identity = RunUpload(this, *context_.link, 0, context_.slot);
      if (!identity) return false;
      if (!model_.Matches(identity->modules[static_cast<std::size_t>(context_.slot)].get())) {
        Warn(model_.DiffersText(false), plat::MB_ICONSTOP);
        return false;
      }
      rio::CQJVModule* m = doc.GetModule(context_.slot);
      std::uint8_t kept[64];
      // The download takes the parameters out of the document's module, so the working values have
      // to be put there beforehand. The 64 old bytes are kept and go back if the transfer fails;
      // without that the document would claim values the terminal never got.
      std::memcpy(kept, m->params, 64);
      std::memcpy(m->params, model_.Working(), 64);
      const bool written = RunDownload(this, *context_.link, [this, m](rio::DownloadSequence& d) {
        d.flags = Bit(2);
        d.slot = context_.slot;
        d.modules[static_cast<std::size_t>(context_.slot)] = m;
      });
      if (!written) {
        std::memcpy(m->params, kept, 64);
        return false;
      }
    }
  }
  // Reached offline at once and online only after a successful download, so a failure leaves both
  // the document and the modified mark as they were.
  model_.ApplyOffline();
  SetModified(false);
  return true;
}

// Loads the stored values over the working ones, which drops pending edits. OnRefresh ends here as
// well, to show what it has just put into the document.
void CQJVParametersPage::OnCancel() {
  list_->SelectRow(-1);
  model_.Load();
  SetModified(false);
  Fill();
}

void CQJVParametersPage::OnRefresh() {
  if (!context_.online || !context_.link) return;
  list_->SelectRow(-1);
  rio::CQJVKonfDoc& doc = *context_.doc;
  if (model_.IsSystem()) {
    const bool noLines = doc.sysParamLines.empty();
    // The descriptions of the lines are asked for only when the document has none yet: the flags
    // are 0x200010 the first time and 0x10 later. noLines is taken beforehand, so asking and
    // storing go by the same answer.
    auto r = RunUpload(this, *context_.link, Bit(4) | (noLines ? Bit(21) : 0), -1);
    if (!r) return;
    std::memcpy(doc.sysParams, r->sysParams, 8);
    if (noLines) doc.sysParamLines = std::move(r->sysParamLines);
  } else {
    rio::CQJVModule* m = doc.GetModule(context_.slot);
    if (!m) return;
    const bool noLines = m->terminalParamLines.empty();
    // The same scheme for a module: 0x100004 when its lines are still unknown, else 0x4 for the
    // parameters alone.
    auto r = RunUpload(this, *context_.link, Bit(2) | (noLines ? Bit(20) : 0), context_.slot);
    if (!r) return;
    const rio::CQJVModule* actual = r->modules[static_cast<std::size_t>(context_.slot)].get();
    // Tested before anything is copied, so parameters of a different module do not get into the
    // document.
    if (!model_.Matches(actual)) {
      Warn(model_.DiffersText(true), plat::MB_ICONSTOP);
      return;
    }
    std::memcpy(m->params, actual->params, 64);
    if (noLines) m->terminalParamLines = actual->terminalParamLines;
  }
  // The read has overwritten values in the document, so it needs saving although the user edited
  // nothing.
  doc.SetModified(true);
  OnCancel();
}

// ---- bit-code dialog ----

CQJVBitcodeDlg::CQJVBitcodeDlg(const rio::ParamLine& line, std::uint32_t value, int slot, QWidget* parent)
    : QDialog(parent), rows_(rio::BitcodeRows(line, value, slot)), value_(value) {
  setWindowTitle(Q(rio::BitcodeCaption(line)));
  list_ = WithId(new QTreeWidget, kIdList);
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({Q(rio::ParamPageModel::ColumnText(0))});
  // Item i belongs to rows_[i]. OnOk relies on that order, so the list must not be sorted.
  for (const rio::BitRow& r : rows_) {
    auto* item = new QTreeWidgetItem(list_, {Q(r.text)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, r.checked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, Qt::UserRole, r.bit);
  }
  auto* ok = WithId(new QPushButton("OK"), kIdOk);
  auto* cancel = WithId(new QPushButton("Cancel"), kIdCancel);
  ok->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row);
  resize(300, 260);
  connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(kIdCancel); });
}

// Takes the check marks over into the rows and works out the new value from the old one and the
// rows together. Cancel does not come through here, so value_ then keeps what the dialog was
// opened with.
void CQJVBitcodeDlg::OnOk() {
  for (int i = 0; i < list_->topLevelItemCount() && i < static_cast<int>(rows_.size()); ++i)
    rows_[static_cast<std::size_t>(i)].checked = list_->topLevelItem(i)->checkState(0) == Qt::Checked;
  value_ = rio::ApplyBitRows(value_, rows_);
  done(kIdOk);
}

void RegisterModulePages() {
  RegisterSheetPage(rio::SheetPage::Module, [](const SheetContext& c, QWidget* parent) -> CQJVSheetPage* {
    return new CQJVModulePage(c, parent);
  });
  // One function makes both kinds of page; the model's IsSystem() makes the difference later, in
  // what is listed, read and written.
  auto params = [](const SheetContext& c, QWidget* parent) -> CQJVSheetPage* {
    return new CQJVParametersPage(c, parent);
  };
  RegisterSheetPage(rio::SheetPage::Parameters, params);
  RegisterSheetPage(rio::SheetPage::SystemParameters, params);
}

}  // namespace rioui
