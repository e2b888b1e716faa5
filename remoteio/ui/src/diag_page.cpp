// The Diagnosis (602), System Data (609) and System Status (604) pages over their models: each
// reads the terminal when first shown and on Refresh.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "channel_page.h"
#include "platui/widgets.h"
#include "remoteioui/terminal_picture.h"
#include "remoteio/diag_page.h"
#include "remoteioui/property_sheet.h"
#include "remoteioui/trace_opener.h"

namespace rioui {

namespace {
std::function<void(rio::CQJVKonfDoc&)>& Opener() {
  static std::function<void(rio::CQJVKonfDoc&)> open;
  return open;
}
}  // namespace

// The pages test the opener before use, so an empty function is allowed and leaves the Trace
// buttons disabled.
void SetTraceWindowOpener(std::function<void(rio::CQJVKonfDoc&)> open) { Opener() = std::move(open); }
const std::function<void(rio::CQJVKonfDoc&)>& TraceWindowOpener() { return Opener(); }

namespace {

// The 32-pixel status picture in the place of control 1023.
class StatusPicture : public QWidget {
 public:
  StatusPicture() {
    platui::SetControlId(this, 1023);
    // The 32-pixel picture is drawn at {2, 2}, which leaves 2 pixels on each side: 2 + 32 + 2 =
    // 36.
    setFixedSize(36, 36);
  }
  void Set(int image) {
    image_ = image;
    update();
  }
  int Image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    DrawStatusPicture(p, {2, 2}, image_);
  }

 private:
  int image_ = 0;
};

QLineEdit* StatusEdit() {
  auto* e = new QLineEdit;
  platui::SetControlId(e, 1018);
  e->setReadOnly(true);
  return e;
}

// Trace: the trace memory window for the document; the sheet ends with OK.
QPushButton* TraceButton(CQJVSheetPage* page, rio::CQJVKonfDoc& doc) {
  auto* b = new QPushButton("Trace");
  platui::SetControlId(b, 1012);
  // Sampled once, when the page is built: an opener set later does not enable a button that
  // already exists.
  b->setEnabled(static_cast<bool>(TraceWindowOpener()));
  // The page is the context object, so the connection ends with it. The document is captured by
  // reference and must outlive the page.
  QObject::connect(b, &QPushButton::clicked, page, [page, &doc] {
    // Tested again at the click, since the opener can have been replaced by an empty one after the
    // button was enabled.
    if (!TraceWindowOpener()) return;
    if (CQJVPropertySheet* sheet = page->Sheet()) sheet->EndSheet(1);
    TraceWindowOpener()(doc);
  });
  return b;
}

// Lists the model's channels with their diagnosis. The nodes carry no text of their own: Fill
// stores a channel's address in each node, and the list comes back through CellText and StateImage
// to turn it into text and picture.
class CQJVDiagPage : public CQJVSheetPage, public CEditListOwner {
 public:
  CQJVDiagPage(const SheetContext& ctx, QWidget* parent)
      : CQJVSheetPage(parent), ctx_(ctx), terminal_(this, ctx.link), model_(*ctx.doc, ctx.slot, &terminal_) {
    picture_ = new StatusPicture;
    status_ = StatusEdit();
    list_ = PageList(Q(rio::DiagPage::ChannelHeader()), Q(rio::DiagPage::DiagnosisHeader()),
                     Q(rio::DiagPage::EmptyText()));
    list_->SetOwner(this);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(picture_);
    top->addWidget(status_, 1);
    layout->addLayout(top);
    layout->addWidget(list_, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(TraceButton(this, *ctx.doc));
    layout->addLayout(row);
  }
  QString Title() const override { return QStringLiteral("Diagnosis"); }
  // Filled only once the terminal was asked: showing a code may ask it for the code's text.
  void OnSetActive() override {
    // The flag is set before the read, so a first read that fails is not repeated on the next
    // activation; Refresh asks again. Fill runs here whatever Read returned, to show the state the
    // model has.
    if (!read_) {
      read_ = true;
      model_.Read();
      Fill();
    }
  }
  bool CanRefresh() const override { return true; }
  void OnRefresh() override {
    // A failed read leaves the rows and status of the previous one on show.
    if (model_.Read()) Fill();
  }

  std::string CellText(rio::EditListNode& node, int column) override {
    // The address must still point at a live channel whenever the list redraws a row; a node with
    // data 0 gives an empty text.
    const auto* c = reinterpret_cast<const rio::QJVChannel*>(node.data);
    if (!c) return {};
    return column == 0 ? model_.ChannelText(*c) : model_.DiagnosisText(*c);
  }
  int StateImage(const rio::EditListNode& node) override {
    const auto* c = reinterpret_cast<const rio::QJVChannel*>(node.data);
    // A result of 0 tells the list to draw no state picture and to reserve no room for one.
    return c ? kStateCode + rio::CodeStateImage(c->diagnosis) : 0;
  }

 private:
  void Fill() {
    status_->setText(Q(model_.StatusText()));
    picture_->Set(model_.StatusPicture());
    // The old nodes go first, as they hold addresses of channels from the previous fill.
    list_->DeleteAllNodes();
    for (const rio::QJVChannel* c : model_.Rows()) {
      rio::EditListItem item;
      // Without this flag the list would show the node's own text in column 0 instead of asking
      // CellText.
      item.textCallback = true;
      item.image = 5;
      item.data = reinterpret_cast<std::uintptr_t>(c);
      list_->InsertNode(item, nullptr, rio::EditTree::At::Last);
    }
    if (list_->RowCount() > 0) {
      list_->resizeColumnToContents(0);
      list_->resizeColumnToContents(1);
    }
  }

  SheetContext ctx_;
  // Must stay declared before model_: members are built in this order, the model is given this
  // object's address, and it is destroyed before the terminal.
  DialogTerminal terminal_;
  rio::DiagPage model_;
  StatusPicture* picture_;
  QLineEdit* status_;
  CEditListCtrl* list_;
  bool read_ = false;
};

// Shows name and value pairs. Here a node's data is an index into rows_, not an address, so 0 is a
// valid value and means the first row.
class CQJVInfoPage : public CQJVSheetPage, public CEditListOwner {
 public:
  static constexpr int kIdClear = 1004;
  CQJVInfoPage(const SheetContext& ctx, QWidget* parent)
      : CQJVSheetPage(parent), terminal_(this, ctx.link), model_(*ctx.doc, &terminal_) {
    list_ = PageList(Q(rio::SystemDataPage::ParameterHeader()), Q(rio::SystemDataPage::ValueHeader()),
                     Q(rio::SystemDataPage::EmptyText()));
    list_->SetOwner(this);
    auto* clear = new QPushButton("Clear Force Table");
    platui::SetControlId(clear, kIdClear);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(clear);
    layout->addLayout(row);
    // The click goes straight to the model; the list is not read or filled again by it.
    connect(clear, &QPushButton::clicked, this, [this] { model_.ClearForceTables(); });
  }
  QString Title() const override { return QStringLiteral("System Data"); }
  // Shows what the model has before the terminal is asked; the first activation then reads and
  // fills again.
  void OnInitDialog() override { Fill(); }
  void OnSetActive() override {
    if (!read_) {
      read_ = true;
      OnRefresh();
    }
  }
  bool CanRefresh() const override { return true; }
  void OnRefresh() override {
    // Drops the selection and closes an open cell editor before the rows are read again. Fill
    // selects row 0 afterwards; when the read fails the old rows stay, with nothing selected.
    list_->SelectRow(-1);
    if (model_.Read()) Fill();
    list_->setFocus();
  }
  std::string CellText(rio::EditListNode& node, int column) override {
    const std::size_t i = node.data;
    // Guards against an index beyond the present rows, which gives an empty cell.
    if (i >= rows_.size()) return {};
    return column == 0 ? model_.Name(rows_[i]) : model_.Value(rows_[i]);
  }

 private:
  void Fill() {
    // The nodes are removed before rows_ is replaced, so no old index is looked up in the new
    // rows.
    list_->DeleteAllNodes();
    rows_ = model_.Rows();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      rio::EditListItem item;
      item.textCallback = true;
      item.image = 7;
      item.data = i;
      list_->InsertNode(item, nullptr, rio::EditTree::At::Last);
    }
    if (list_->RowCount() > 0) {
      list_->resizeColumnToContents(0);
      list_->resizeColumnToContents(1);
      list_->SelectRow(0);
    }
  }

  // Declared before model_ for the same reason as on the diagnosis page: the model keeps to this
  // terminal from its construction on.
  DialogTerminal terminal_;
  rio::SystemDataPage model_;
  CEditListCtrl* list_;
  std::vector<std::array<int, 5>> rows_;
  bool read_ = false;
};

// Shows the status as eight check boxes used as lamps, with a picture and a text below; it has no
// list and so no owner callbacks.
class CQJVTestPage : public CQJVSheetPage {
 public:
  CQJVTestPage(const SheetContext& ctx, QWidget* parent)
      : CQJVSheetPage(parent), terminal_(this, ctx.link), model_(*ctx.doc, &terminal_) {
    static const char* const names[] = {"Valve", "Output", "Input", "Analog/Function", "Undervoltage",
                                        "Short circuit", "Wire fracture", "Other"};
    auto* source = new QGroupBox("Fault source:");
    auto* type = new QGroupBox("Fault type:");
    auto* sourceLayout = new QVBoxLayout(source);
    auto* typeLayout = new QVBoxLayout(type);
    for (int k = 0; k < 8; ++k) {
      boxes_[k] = new QCheckBox(names[k]);
      // The index k ties the name, the control id and the model's BoxLit together. For k = 5 the
      // box is "Short circuit", has id 1005 and lands in the type group, as k < 4 is false.
      platui::SetControlId(boxes_[k], 1000 + k);
      // The boxes only show the fault bits.
      boxes_[k]->setAttribute(Qt::WA_TransparentForMouseEvents);
      // With mouse and keyboard both kept away, the state changes through Show alone.
      boxes_[k]->setFocusPolicy(Qt::NoFocus);
      (k < 4 ? sourceLayout : typeLayout)->addWidget(boxes_[k]);
    }
    picture_ = new StatusPicture;
    status_ = StatusEdit();
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    groups->addWidget(source);
    groups->addWidget(type);
    layout->addLayout(groups);
    auto* status = new QHBoxLayout;
    status->addWidget(picture_);
    status->addWidget(status_, 1);
    layout->addLayout(status);
    layout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(TraceButton(this, *ctx.doc));
    layout->addLayout(row);
  }
  QString Title() const override { return QStringLiteral("System Status"); }
  void OnSetActive() override {
    if (!read_) {
      read_ = true;
      // As on the diagnosis page, the first activation shows the model's state even if the read
      // failed, while OnRefresh keeps the old display then.
      model_.Read();
      Show();
    }
  }
  bool CanRefresh() const override { return true; }
  void OnRefresh() override {
    if (model_.Read()) Show();
  }

 private:
  void Show() {
    status_->setText(Q(model_.StatusText()));
    picture_->Set(model_.StatusPicture());
    for (int k = 0; k < 8; ++k) {
      boxes_[k]->setChecked(model_.BoxLit(k));
      // An unlit box is also greyed, so the lit faults stand out.
      boxes_[k]->setEnabled(model_.BoxLit(k));
    }
  }

  DialogTerminal terminal_;
  rio::SystemStatusPage model_;
  QCheckBox* boxes_[8] = {};
  StatusPicture* picture_;
  QLineEdit* status_;
  bool read_ = false;
};

}  // namespace

// The page constructors dereference ctx.doc while building their models, so the factories must
// turn away a context without a document first.
void RegisterDiagPages() {
  RegisterSheetPage(rio::SheetPage::Diagnosis, [](const SheetContext& ctx, QWidget* parent) -> CQJVSheetPage* {
    if (!ctx.doc) return nullptr;  // made by the document only
    return new CQJVDiagPage(ctx, parent);
  });
  RegisterSheetPage(rio::SheetPage::SystemData, [](const SheetContext& ctx, QWidget* parent) -> CQJVSheetPage* {
    if (!ctx.doc) return nullptr;  // made by the document only
    return new CQJVInfoPage(ctx, parent);
  });
  RegisterSheetPage(rio::SheetPage::SystemStatus, [](const SheetContext& ctx, QWidget* parent) -> CQJVSheetPage* {
    if (!ctx.doc) return nullptr;  // made by the document only
    return new CQJVTestPage(ctx, parent);
  });
}

}  // namespace rioui
