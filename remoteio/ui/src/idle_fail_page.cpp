// The Idle Mode and Fail Safe pages (dialogs 607 and 610) over their table model.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "channel_page.h"
#include "platui/widgets.h"

namespace rioui {
namespace {

class CQJVIdleFailPage : public ChannelTableView {
 public:
  static constexpr int kIdMode = 1017, kIdClear = 1004;

  CQJVIdleFailPage(const SheetContext& ctx, rio::OutputTable table, QWidget* parent)
      : ChannelTableView(ctx, parent), model_(*ctx.doc, ctx.slot, table, ctx.online) {
    const bool fail = table == rio::OutputTable::Fail;
    mode_ = new QComboBox;
    platui::SetControlId(mode_, kIdMode);
    mode_->addItems({"Reset outputs", "Hold outputs", fail ? "Use fault mode" : "Use idle mode"});
    clear_ = new QPushButton("Clear Table");
    platui::SetControlId(clear_, kIdClear);
    FillRows(Q(model_.ValueHeader()), Q(rio::IdleFailPage::EmptyText()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(mode_);
    row->addWidget(new QLabel("(Global System Setting)"));
    row->addStretch(1);
    row->addWidget(clear_);
    layout->addLayout(row);
    connect(mode_, &QComboBox::activated, this, [this](int index) {
      model_.SelectMode(index);
      SetModified(true);
      clear_->setEnabled(model_.CanClear());
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
      if (model_.Clear(context_.online ? &terminal_ : nullptr)) Show();
    });
  }

  QString Title() const override {
    return model_.Table() == rio::OutputTable::Fail ? QStringLiteral("Fail Safe") : QStringLiteral("Idle Mode");
  }
  void OnInitDialog() override {
    model_.Build();
    FillRows(Q(model_.ValueHeader()), Q(rio::IdleFailPage::EmptyText()));
    ShowMode();
    SetModified(false);
  }
  void OnSetActive() override {
    if (context_.online && !read_) {
      read_ = true;
      OnRefresh();
    }
  }
  bool OnApply() override {
    if (!model_.Apply(context_.online ? &terminal_ : nullptr)) return false;
    SetModified(false);
    return true;
  }
  void OnCancel() override { Show(); }
  bool CanRefresh() const override { return context_.online; }
  void OnRefresh() override {
    list_->SelectRow(-1);
    if (model_.Refresh(terminal_)) Show();
  }

 protected:
  rio::ChannelPageBase& Model() override { return model_; }

 private:
  // The model reset: mode, copies, no change.
  void Show() {
    model_.Reset();
    ShowMode();
    SetModified(false);
    Redraw();
  }
  void ShowMode() {
    mode_->setCurrentIndex(model_.Mode());
    clear_->setEnabled(model_.CanClear());
  }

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
