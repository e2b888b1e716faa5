// The Force Mode page (dialog 603) over its table model: online only.
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "channel_page.h"
#include "platui/widgets.h"
#include "remoteio/force_page.h"

namespace rioui {
namespace {

class CQJVForcePage : public ChannelTableView {
 public:
  static constexpr int kIdMode = 1001, kIdClear = 1004;

  CQJVForcePage(const SheetContext& ctx, QWidget* parent) : ChannelTableView(ctx, parent), model_(*ctx.doc, ctx.slot) {
    mode_ = new QCheckBox("Enable Force Mode (Global System Setting)");
    platui::SetControlId(mode_, kIdMode);
    clear_ = new QPushButton("Clear Table");
    platui::SetControlId(clear_, kIdClear);
    FillRows(Q(rio::ForcePage::ValueHeader()), Q(rio::ForcePage::EmptyText()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(mode_);
    row->addStretch(1);
    row->addWidget(clear_);
    layout->addLayout(row);
    connect(mode_, &QCheckBox::clicked, this, [this] {
      // From now on the box has two states; an undetermined one reads as checked.
      model_.ClickMode(mode_->checkState() != Qt::Unchecked);
      ShowMode();
      SetModified(true);
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
      if (model_.Clear(terminal_)) Show();
    });
  }

  QString Title() const override { return QStringLiteral("Force Mode"); }
  void OnInitDialog() override {
    model_.Build();
    FillRows(Q(rio::ForcePage::ValueHeader()), Q(rio::ForcePage::EmptyText()));
    ShowMode();
    SetModified(false);
  }
  void OnSetActive() override {
    if (!read_) {
      read_ = true;
      OnRefresh();
    }
  }
  bool OnApply() override {
    if (!model_.Apply(terminal_)) return false;
    SetModified(false);
    return true;
  }
  void OnCancel() override { Show(); }
  bool CanRefresh() const override { return true; }
  void OnRefresh() override {
    list_->SelectRow(-1);
    if (model_.Refresh(terminal_)) Show();
  }

 protected:
  rio::ChannelPageBase& Model() override { return model_; }

 private:
  void Show() {
    model_.Reset();
    ShowMode();
    SetModified(false);
    Redraw();
  }
  void ShowMode() {
    mode_->setTristate(model_.ThreeState());
    mode_->setCheckState(model_.ModeCheck() == 2 ? Qt::PartiallyChecked
                                                 : model_.ModeCheck() == 1 ? Qt::Checked : Qt::Unchecked);
  }

  rio::ForcePage model_;
  QCheckBox* mode_ = nullptr;
  QPushButton* clear_ = nullptr;
};

}  // namespace

void RegisterForcePage() {
  RegisterSheetPage(rio::SheetPage::ForceMode, [](const SheetContext& ctx, QWidget* parent) -> CQJVSheetPage* {
    if (!ctx.doc) return nullptr;  // made by the document only
    return new CQJVForcePage(ctx, parent);
  });
}

}  // namespace rioui
