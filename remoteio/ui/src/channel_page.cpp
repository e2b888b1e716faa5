/*
 * Runs a channel table on a sheet page: folder rows with a row per channel copy, whose texts,
 * edits and ticks all go through the page's model. Each channel row carries the address of its
 * copy, so the list holds no values itself and a redraw is enough to show a changed model. Build
 * must come before the rows are filled, and the terminal is read only when the page is first
 * shown. A delegate paints the boxes and status dots, and the terminal is reached through modal
 * progress windows.
 */
#include "channel_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QVBoxLayout>

#include "platui/widgets.h"
#include "remoteio/force_page.h"
#include "remoteioui/commands.h"
#include "platui/ansi.h"

namespace rioui {

QString Q(const std::string& s) { return platui::AnsiToQString(s); }

std::optional<rio::UploadResult> DialogTerminal::Upload(std::uint32_t flags, int slot, int errorNumber) {
  if (!link_) return std::nullopt;
  return RunUpload(parent_, *link_, flags, slot, 0, errorNumber);
}

bool DialogTerminal::Download(std::uint32_t flags, int slot,
                              const std::function<void(rio::DownloadSequence&)>& setup) {
  if (!link_) return false;
  // The flags and the slot are set before setup runs, so setup can rely on them or replace them.
  return RunDownload(parent_, *link_, [&](rio::DownloadSequence& d) {
    d.flags = flags;
    d.slot = slot;
    if (setup) setup(d);
  });
}

namespace {

constexpr int kIndent = 16, kBox = 11;  // as the list places its boxes

class StateDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The row's depth comes from UserRole + 2 and its picture from UserRole + 3, where 0 means none.
  // The base class then paints the text in what is left of the rectangle.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o = option;
    const int state = index.data(Qt::UserRole + 3).toInt();
    o.rect.adjust(index.data(Qt::UserRole + 2).toInt() * kIndent, 0, 0, 0);
    if (state != 0) {
      const QRect box(o.rect.left() + 2, o.rect.center().y() - kBox / 2, kBox - 1, kBox - 1);
      p->save();
      p->setRenderHint(QPainter::Antialiasing, state >= kStateCode);
      if (state >= kStateCode) {
        // The code's range: none, beyond 199, error, warning.
        static const QColor colours[] = {Qt::transparent, QColor(0, 160, 0), QColor(140, 0, 0), QColor(220, 0, 0),
                                         QColor(230, 170, 0)};
        // State 13 gives k = 3, the fourth colour; a k outside 0 to 4 falls back to transparent,
        // which leaves just the black outline.
        const int k = state - kStateCode;
        p->setPen(Qt::black);
        p->setBrush(colours[k >= 0 && k < 5 ? k : 0]);
        p->drawEllipse(box);
      } else {
        p->setPen(option.palette.color(QPalette::Mid));
        p->setBrush(option.palette.base());
        p->drawRect(box);
        p->setPen(QPen(option.palette.color(QPalette::Text), state == kStateChecked ? 2 : 1));
        const QPoint c = box.center();
        if (state == kStatePlus || state == kStateMinus) {
          p->drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
          if (state == kStatePlus) p->drawLine(c.x(), c.y() - 2, c.x(), c.y() + 2);
        } else if (state == kStateChecked) {
          p->drawLine(c.x() - 3, c.y(), c.x() - 1, c.y() + 3);
          p->drawLine(c.x() - 1, c.y() + 3, c.x() + 3, c.y() - 3);
        }
      }
      p->restore();
      o.rect.adjust(kBox + 4, 0, 0, 0);
    }
    QStyledItemDelegate::paint(p, o, index);
  }
  // Room for the indentation and the picture, so a column sized to its contents shows the text.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Must match the shifts in paint: a row at depth 1 with a picture needs 16 + 15 = 31 pixels
    // more than its text.
    s.rwidth() += index.data(Qt::UserRole + 2).toInt() * kIndent + (index.data(Qt::UserRole + 3).toInt() ? kBox + 4 : 0);
    return s;
  }
};

}  // namespace

// The list is the delegate's parent because a Qt view does not take ownership of its delegates.
void UseStatePictures(CEditListCtrl& list) { list.setItemDelegateForColumn(0, new StateDelegate(&list)); }

CEditListCtrl* PageList(const QString& first, const QString& second, const QString& empty) {
  auto* list = new CEditListCtrl;
  platui::SetControlId(list, 2018);
  list->setColumnCount(2);
  list->setHeaderLabels({first, second});
  list->SetEmptyText(empty);
  list->header()->setSectionResizeMode(QHeaderView::Interactive);
  UseStatePictures(*list);
  return list;
}

ChannelTableView::ChannelTableView(const SheetContext& context, QWidget* parent)
    : CQJVSheetPage(parent), context_(context), terminal_(this, context.link) {}

void ChannelTableView::OnInitDialog() {
  Model().Build();
  FillRows(ValueHeader(), EmptyText());
  ShowMode();
  SetModified(false);
}

void ChannelTableView::OnSetActive() {
  // The mark is set before the read, so a read that fails is not repeated each time the page is
  // shown again; Refresh can still ask for it.
  if (CanRefresh() && !read_) {
    read_ = true;
    OnRefresh();
  }
}

void ChannelTableView::OnRefresh() {
  list_->SelectRow(-1);
  // When the refresh does not succeed, the table is not reset and the changed state stays as it
  // was.
  if (Model().Refresh(terminal_)) Show();
}

// The rows are kept and only redrawn, so this relies on Reset leaving the channel copies at their
// addresses; a rebuild of the copies needs FillRows instead.
void ChannelTableView::Show() {
  Model().Reset();
  ShowMode();
  SetModified(false);
  Redraw();
}

void ChannelTableView::LayOut(QWidget* mode, QWidget* note, QWidget* clear) {
  // Filling comes first because it creates list_, which the layout needs.
  FillRows(ValueHeader(), EmptyText());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(mode);
  if (note) row->addWidget(note);
  row->addStretch(1);
  row->addWidget(clear);
  layout->addLayout(row);
}

// The header and the empty text count only on the first call, which creates the list; later calls
// just replace the rows.
void ChannelTableView::FillRows(const QString& header, const QString& empty) {
  if (!list_) {
    list_ = PageList(Q(rio::ChannelPageBase::ChannelHeader()), header, empty);
    list_->SetOwner(this);
  }
  list_->DeleteAllNodes();
  auto folder = [&](const std::string& text, std::vector<rio::QJVChannel>& copies) {
    if (copies.empty()) return;
    rio::EditListItem f;
    f.text = text;
    f.image = 1;
    rio::EditListNode* node = list_->InsertNode(f, nullptr, rio::EditTree::At::Last);
    for (rio::QJVChannel& c : copies) {
      rio::EditListItem item;
      item.textCallback = true;
      item.image = 5;
      // The reference to the element matters: the row points into the model's vector, so adding or
      // removing copies there would leave it dangling until the rows are filled again.
      item.data = reinterpret_cast<std::uintptr_t>(&c);
      list_->InsertNode(item, node, rio::EditTree::At::Last);
    }
    list_->Expand(node, 2);
  };
  folder(rio::ForcePage::FolderText(true), Model().Inputs());
  folder(rio::IdleFailPage::FolderText(), Model().Outputs());
  if (list_->RowCount() > 0) {
    list_->resizeColumnToContents(0);
    list_->resizeColumnToContents(1);
  }
}

void ChannelTableView::Redraw() {
  list_->RedrawRow(nullptr);
  if (list_->RowCount() > 0) list_->SelectRow(0);
}

std::string ChannelTableView::CellText(rio::EditListNode& node, int column) {
  rio::QJVChannel* c = ChannelOf(node);
  if (!c) return column == 0 ? node.text : std::string();
  if (column == 0) return Model().Label(*c);
  rio::ChannelCell cell = Model().Cell(*c);
  // Besides giving the text, the call records the cell's type in the node, so the type follows the
  // model at each drawing.
  node.cellType = cell.type;
  return cell.text;
}

bool ChannelTableView::BeginEdit(rio::EditListNode& node, rio::CellValues& v) {
  rio::QJVChannel* c = ChannelOf(node);
  if (!c) return false;
  auto e = Model().BeginEdit(*c);
  if (!e) return false;
  switch (e->type) {
    case rio::kCellCombo:
      for (std::size_t i = 0; i < e->entries.size(); ++i)
        v.entries.push_back({e->entries[i], static_cast<long long>(i)});
      // A combo cell's value is the position of its entry: value 2 selects the third entry, and
      // EndEdit gets the 2 back as listIndex.
      v.listIndex = static_cast<int>(e->value);
      break;
    default: v.SetNumber(e->type, e->value, e->limits);
  }
  return true;
}

bool ChannelTableView::EndEdit(rio::EditListNode& node, const std::optional<std::string>& text,
                               const rio::CellValues& v) {
  if (!text) return true;  // nothing entered
  rio::QJVChannel* c = ChannelOf(node);
  if (!c) return false;
  // The type picks which field of the cell values holds the input, so it has to be the kind of
  // cell BeginEdit opened.
  const int type = Model().Cell(*c).type;
  const long long value = type == rio::kCellCombo    ? v.listIndex
                          : type == rio::kCellSigned ? v.signedValue
                                                     : static_cast<long long>(v.unsignedValue);
  // A value the model refuses returns false and leaves the page's changed state alone.
  if (!Model().EndEdit(*c, value)) return false;
  SetModified(true);
  return true;
}

void ChannelTableView::Clicked(rio::EditListNode* node, bool onStateImage) {
  if (!node || !onStateImage) return;
  rio::QJVChannel* c = ChannelOf(*node);
  // A row without a channel is a folder, so a click on its box folds or unfolds it and changes no
  // data.
  if (!c) {
    list_->Expand(node, 3);
    return;
  }
  Model().Toggle(*c);
  list_->RedrawRow(node);
  SetModified(true);
}

int ChannelTableView::StateImage(const rio::EditListNode& node) {
  rio::QJVChannel* c = ChannelOf(node);
  if (!c) return node.collapsed ? kStatePlus : kStateMinus;
  return Model().Flag(*c) ? kStateChecked : kStateUnchecked;
}

}  // namespace rioui
