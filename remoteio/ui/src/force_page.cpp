// The Force Mode page (dialog 603) over its table model: online only.
#include <QCheckBox>
#include <QPushButton>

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
    LayOut(mode_, nullptr, clear_);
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
  bool OnApply() override {
    if (!model_.Apply(terminal_)) return false;
    SetModified(false);
    return true;
  }
  // The page is online only: it always reads the terminal.
  bool CanRefresh() const override { return true; }

 protected:
  rio::ChannelPageBase& Model() override { return model_; }
  QString ValueHeader() const override { return Q(rio::ForcePage::ValueHeader()); }
  QString EmptyText() const override { return Q(rio::ForcePage::EmptyText()); }
  void ShowMode() override {
    mode_->setTristate(model_.ThreeState());
    mode_->setCheckState(model_.ModeCheck() == 2 ? Qt::PartiallyChecked
                                                 : model_.ModeCheck() == 1 ? Qt::Checked : Qt::Unchecked);
  }

 private:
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
