// The Trace Parameters page (dialog 601, "Trace Parameters") over its model.
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "channel_page.h"
#include "platui/widgets.h"
#include "remoteio/trace_page.h"
#include "remoteioui/property_sheet.h"

namespace rioui {
namespace {

// Connects the shared edit list to the trace model. Rows hold only the index of a model line;
// CellText, BeginEdit and EndEdit go to the model for names, values and types each time. Edits
// stay in the model until OnApply passes them on through terminal_.
class CQJVTracePage : public CQJVSheetPage, public CEditListOwner {
 public:
  static constexpr int kIdDefaults = 1004;

  CQJVTracePage(const SheetContext& ctx, QWidget* parent)
      : CQJVSheetPage(parent), terminal_(this, ctx.link) {
    // Without a document model_ stays empty, which is why the handlers below test it first.
    if (ctx.doc) model_.emplace(*ctx.doc, ctx.online);
    list_ = PageList(Q(rio::TracePage::ParameterHeader()), Q(rio::TracePage::ValueHeader()),
                     Q(rio::TracePage::EmptyText()));
    list_->SetOwner(this);
    defaults_ = new QPushButton("Defaults");
    platui::SetControlId(defaults_, kIdDefaults);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(defaults_);
    row->addStretch(1);
    layout->addLayout(row);
    connect(defaults_, &QPushButton::clicked, this, [this] {
      if (!model_) return;
      model_->Defaults();
      SetModified(true);
      list_->RedrawRow(nullptr);
      list_->SelectRow(0);
    });
  }

  QString Title() const override { return QStringLiteral("Trace Parameters"); }
  void OnInitDialog() override {
    // Without a document there is nothing to edit: the sheet ends.
    if (!model_) {
      // Called while AddPage is running, this marks the sheet as ended, and its exec() then
      // returns -1 without showing it.
      if (Sheet()) Sheet()->EndSheet(-1);
      defaults_->setEnabled(false);
      return;
    }
    // OnInitDialog can run again through RebuildPages, so old rows go first.
    list_->DeleteAllNodes();
    for (std::size_t i = 0; i < model_->Lines().size(); ++i) {
      rio::EditListItem item;
      item.textCallback = true;
      item.image = 6;
      // The index into Lines(), which Line() turns back into the parameter.
      item.data = i;
      list_->InsertNode(item, nullptr, rio::EditTree::At::Last);
    }
    defaults_->setEnabled(list_->RowCount() > 0);
    if (list_->RowCount() > 0) {
      list_->resizeColumnToContents(0);
      list_->resizeColumnToContents(1);
      list_->SelectRow(0);
    }
  }
  bool OnApply() override {
    // Having nothing to apply counts as success, so this page does not hold up the others.
    if (!model_) return true;
    // On failure the modified flag stays set, and the sheet keeps open with this page in front.
    if (!model_->Apply(&terminal_)) return false;
    SetModified(false);
    return true;
  }
  void OnCancel() override {
    if (!model_) return;
    model_->Cancel();
    SetModified(false);
    list_->RedrawRow(nullptr);
  }
  // Polled by the sheet's timer; it only reads the model's state.
  bool CanRefresh() const override { return model_ && model_->Online(); }
  void OnRefresh() override {
    // A failed read leaves the modified flag as it was.
    if (!model_ || !model_->Read(terminal_)) return;
    SetModified(false);
    list_->RedrawRow(nullptr);
  }

  std::string CellText(rio::EditListNode& node, int column) override {
    const rio::ParamLine* l = Line(node);
    if (!l) return {};
    if (column == 0) return model_->Name(*l);
    auto e = model_->BeginEdit(*l);
    // Asking for the value text also refreshes the node's cell type, so a line the model will not
    // edit becomes kCellNone.
    node.cellType = e ? e->type : rio::kCellNone;
    return model_->ValueText(*l);
  }
  bool BeginEdit(rio::EditListNode& node, rio::CellValues& v) override {
    const rio::ParamLine* l = Line(node);
    auto e = l ? model_->BeginEdit(*l) : std::nullopt;
    if (!e) return false;
    // Fills the one field of the cell that fits its type. A combo cell carries the list position,
    // not the entry's text.
    switch (e->type) {
      case rio::kCellCombo:
        for (std::size_t i = 0; i < e->entries.size(); ++i)
          v.entries.push_back({e->entries[i], static_cast<long long>(i)});
        v.listIndex = e->index;
        break;
      case rio::kCellIp: v.ip = e->address; break;
      default: v.SetNumber(e->type, e->value, e->limits);
    }
    return true;
  }
  bool EndEdit(rio::EditListNode& node, const std::optional<std::string>& text, const rio::CellValues& v) override {
    // No text means there is no new value to store, which is accepted without marking the page
    // modified.
    if (!text) return true;
    const rio::ParamLine* l = Line(node);
    auto e = l ? model_->BeginEdit(*l) : std::nullopt;
    if (!e) return false;
    // Reads back the field that BeginEdit filled for this type, widened to the single number the
    // model takes. For a combo with the third entry chosen, that is 2.
    const long long value = e->type == rio::kCellCombo    ? v.listIndex
                            : e->type == rio::kCellIp     ? static_cast<long long>(v.ip)
                            : e->type == rio::kCellSigned ? v.signedValue
                                                          : static_cast<long long>(v.unsignedValue);
    // The model has the last word on the value; a refusal leaves the page unmodified by this edit.
    if (!model_->EndEdit(*l, value)) return false;
    SetModified(true);
    return true;
  }

 private:
  const rio::ParamLine* Line(const rio::EditListNode& node) const {
    // Null without a model or for an index past the last line; callers must check.
    return model_ && node.data < model_->Lines().size() ? &model_->Lines()[node.data] : nullptr;
  }

  DialogTerminal terminal_;
  std::optional<rio::TracePage> model_;
  CEditListCtrl* list_;
  QPushButton* defaults_;
};

}  // namespace

void RegisterTracePage() {
  RegisterSheetPage(rio::SheetPage::TraceParameters, [](const SheetContext& ctx, QWidget* parent) -> CQJVSheetPage* {
    return new CQJVTracePage(ctx, parent);
  });
}

}  // namespace rioui
