// The Idle Mode and Fail Safe pages (dialogs 607 and 610) over their table model.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "channel_page.h"
#include "platui/widgets.h"

namespace rioui {
namespace {

// One class serves both pages. The table given at construction picks the caption and the third
// mode entry, and goes on to the model; the rest is shared. The base class reaches the same model
// through Model(), so channel rows and mode stay in one place.
class CQJVIdleFailPage : public ChannelTableView {
 public:
  static constexpr int kIdMode = 1017, kIdClear = 1004;

  CQJVIdleFailPage(const SheetContext& ctx, rio::OutputTable table, QWidget* parent)
      : ChannelTableView(ctx, parent), model_(*ctx.doc, ctx.slot, table, ctx.online) {
    const bool fail = table == rio::OutputTable::Fail;
    mode_ = new QComboBox;
    platui::SetControlId(mode_, kIdMode);
    // The order of the entries is the mode number: the chosen index goes to SelectMode as it is,
    // and ShowMode puts Mode() back as the index.
    mode_->addItems({"Reset outputs", "Hold outputs", fail ? "Use fault mode" : "Use idle mode"});
    clear_ = new QPushButton("Clear Table");
    platui::SetControlId(clear_, kIdClear);
    LayOut(mode_, new QLabel("(Global System Setting)"), clear_);
    // activated answers the user's choice only, so the setCurrentIndex in ShowMode does not mark
    // the page modified.
    connect(mode_, &QComboBox::activated, this, [this](int index) {
      model_.SelectMode(index);
      SetModified(true);
      clear_->setEnabled(model_.CanClear());
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
      // Online the clearing gets the terminal, offline a null pointer. The page is shown again
      // only when Clear reports success.
      if (model_.Clear(context_.online ? &terminal_ : nullptr)) Show();
    });
  }

  QString Title() const override {
    return model_.Table() == rio::OutputTable::Fail ? QStringLiteral("Fail Safe") : QStringLiteral("Idle Mode");
  }
  bool OnApply() override {
    // A refused Apply leaves the modified mark standing, so the changes still count as pending.
    if (!model_.Apply(context_.online ? &terminal_ : nullptr)) return false;
    SetModified(false);
    return true;
  }
  // Offline the pages edit the document alone.
  bool CanRefresh() const override { return context_.online; }

 protected:
  rio::ChannelPageBase& Model() override { return model_; }
  QString ValueHeader() const override { return Q(model_.ValueHeader()); }
  QString EmptyText() const override { return Q(rio::IdleFailPage::EmptyText()); }
  void ShowMode() override {
    mode_->setCurrentIndex(model_.Mode());
    clear_->setEnabled(model_.CanClear());
  }

 private:
  rio::IdleFailPage model_;
  QComboBox* mode_ = nullptr;
  QPushButton* clear_ = nullptr;
};

}  // namespace

void RegisterIdleFailPages() {
  RegisterSheetPage(rio::SheetPage::IdleMode, [](const SheetContext& ctx, QWidget* parent) -> CQJVSheetPage* {
    if (!ctx.doc) return nullptr;  // made by the document only
    return new CQJVIdleFailPage(ctx, rio::OutputTable::Idle, parent);
  });
  RegisterSheetPage(rio::SheetPage::FailSafe, [](const SheetContext& ctx, QWidget* parent) -> CQJVSheetPage* {
    if (!ctx.doc) return nullptr;  // made by the document only
    return new CQJVIdleFailPage(ctx, rio::OutputTable::Fail, parent);
  });
}

}  // namespace rioui
