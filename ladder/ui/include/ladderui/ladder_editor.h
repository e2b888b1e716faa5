// The ladder editor's document and view in the workspace: the document reads and writes the
// program through the ladder library; the view paints the network list window's state and
// forwards keys, clicks and scrolling to it.
#pragma once
#include <QAbstractScrollArea>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <memory>

#include <functional>

class QPainter;

#include "wsframe/document.h"
#include "wsframe/find_replace.h"
#include "ladder/document.h"
#include "ladder/editor.h"
#include "ladder/list_window.h"
#include "ladder/pou_list.h"
#include "ladder/scroller.h"
#include "platui/commands.h"

namespace core {
struct ModuleEntry;
}

namespace ws {

class CLadderView;
class LadderOnlineMode;

class CLadderDoc : public CDocument {
 public:
  explicit CLadderDoc(WindowHost& app);
  ladder::LadderDocument& Core() { return core_; }
  CLadderView* LadderView() const { return view_; }
  std::string Title() const override;
  // A text typed in the open in-place editor and not yet taken counts as a change.
  bool IsModified() const override;
  // A program without a file yet is a new one: one empty network.
  bool Load(const std::string& path) override;
  bool Save(const std::string& path) override;
  bool SaveModified() override;
  QWidget* CreateView() override;
  CChildFrame* CreateFrame(QWidget* view) override;
  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;
  // The project's modules or allocation list changed: the module descriptions are read again,
  // the boxes fitted to them and the view measured and drawn again.
  void Refresh() override;

 private:
  core::ModuleEntry* Module() const;
  bool SaveToPath();
  bool SaveAs();
  ladder::PouHost host_;  // box names resolved through the POU descriptions
  ladder::LadderDocument core_;
  CLadderView* view_ = nullptr;
};

class CLadderView : public QAbstractScrollArea,
                    public platui::CommandTarget,
                    public FindReplaceTarget {
 public:
  CLadderView(CLadderDoc& doc, QWidget* parent = nullptr);
  ~CLadderView() override;
  LadderOnlineMode& Online() { return *online_; }
  bool ShowsOnline() const;
  ladder::NetworkListWindow& Window() { return window_; }
  ladder::LadderEditor& Editor() { return editor_; }
  // A command of the editor (ladder numbers), measured with the view's font.
  bool Run(int command);
  bool OnCommand(unsigned id) override;
  bool OnUpdateCommand(platui::CmdUI& ui) override;
  // Find next selects the element (or network) whose text holds the find text; replace
  // replaces in the field found last, then finds the next; replace all counts in a box.
  void OnFindReplace(const FindReplaceRequest& request) override;
  // Measures the networks again, after the document changed.
  void Reload();
  // Selects network index (0-based) and scrolls it wholly into view (its top when it is
  // taller than the window), the bar following.
  void ShowNetwork(int index);
  int UnitForTesting() const { return unit_; }
  // The font the window draws and edits in: the editor font scaled to the zoom.
  const QFont& ZoomFontForTesting() const { return font_; }
  // A layout context of the window's unit, options and colours, measuring with dc.
  ladder::LayoutContext Context(ladder::Painter& dc) const;
  // Zoom in per cent, 10 to 500; the grid unit follows.
  void SetZoom(int percent);
  int Zoom() const { return doc_.Core().Working().GetZoom(); }
  // The in-place editor over the selected text, while one is open.
  QLineEdit* InPlaceEditorForTesting() const { return edit_; }
  // The multi-line editor of a network comment, while one is open.
  QPlainTextEdit* CommentEditorForTesting() const { return comment_; }
  // Takes the edited text over (numbers in their constant and time forms) and closes it.
  void EndEdit(bool take);
  // An in-place editor is open and its text was changed.
  bool EditChanged() const;
  // The online mode's texts changed: the frame's info line and title follow.
  void OnlineChanged();
  // The main tool bar's zoom box shows this window's zoom.
  void ShowZoom();
  const ladder::Scroller& VerticalScrollerForTesting() const { return scroller_; }
  // A move between the cells of the current network (12010 to 12014): what an open edit holds
  // is taken over, then the nearest place on that side is clicked.
  bool CellCommand(int command, bool shift, const ladder::Rect* reference = nullptr);
  // The context menu of the editor (the online one while online).
  QMenu* ContextMenu();
  // While an element is dragged: the network under the mouse (-1 outside the list) and
  // whether the place there takes the element (it is then framed in the drop colour).
  int DropNetworkForTesting() const { return drag_ == 2 ? dropNetwork_ : -1; }
  bool DropAccepted() const { return drag_ == 2 && dropOk_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  // Ctrl and the wheel zoom; the plain wheel scrolls three lines a notch.
  void wheelEvent(QWheelEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  // Tab and Shift+Tab move between the cells, not the focus.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  int LineWidth() const;
  // The zoom font for the list's zoom, which it may round (the box then shows the new zoom),
  // and the grid unit of that zoom.
  void UpdateFont();
  // A dotted frame around the selected element's part, where this paint placed it.
  void DrawElementSelection(const ladder::LayoutContext& lc, QPainter& qp);
  void SyncScrollBar();
  // Calls f with a layout context that measures in the view's font.
  void Measure(const std::function<void(const ladder::LayoutContext&)>& f);
  // Opens the in-place editor on the field: scrolled into view, the editor placed on it.
  void BeginEdit(const ladder::Hit& field);
  // Lays the networks in view out as a paint would, so that the element rectangles are where
  // the list stands now.
  void PlaceElements();
  // Scrolls the list so that r (viewport coordinates) is in view; r follows. True when it
  // scrolled.
  bool ScrollIntoView(ladder::Rect& r);
  // A click of the left (or other) button at a point of the viewport; arm lets it start a drag.
  void Press(QPoint p, Qt::KeyboardModifiers mods, bool left, bool arm);
  // The keys of an open in-place editor that move to another cell; true when consumed.
  bool EditorKey(QObject* editor, QKeyEvent* k);
  // A network's label or comment, with the network selected.
  void BeginNetworkEdit(int network, const ladder::Hit& field);
  // Runs an insert of a box named name (46563 or 46571).
  bool InsertBox(const std::string& name, int command);
  // Edit commands while the in-place editor is open go to its text.
  bool EditCommand(unsigned id);
  // Replace: the open in-place editor's selection, when it is the find text, becomes the
  // replacement; false when there is no such selection (the request then finds first).
  bool ReplaceInEditor(const ladder::SearchRequest& r);
  // Replace All in the open in-place editor's text, counted in the box.
  void ReplaceAllInEditor(const ladder::SearchRequest& r);
  // The field a search found, opened in place with the first occurrence selected.
  void ShowFound(const ladder::TextField& at, const ladder::SearchRequest& r);
  // The place of an element's part (or of the network's label or comment) in the viewport,
  // from the last paint.
  bool LocatePart(int network, const ladder::Element* e, int part, ladder::Hit& hit);
  void OnScrollAction(int action);
  // After an insert command: the text of the new element or coil, to be typed at once.
  void EditInserted();
  // The in-place editor's text in the colours of its IEC tokens.
  void ColourEditText();
  // The first change in an open editor shows at once in the title and the commands.
  void WatchEdit(QLineEdit* edit);
  void EditChangedFirst();
  // A text typed beyond what the ladder file holds for the field is refused as it is typed.
  void LimitTyped();
  bool limitSaid_ = false;
  bool editColoured_ = false;
  bool colouring_ = false;
  CLadderDoc& doc_;
  QFont baseFont_;  // the editor font at 100 %
  QFont font_;
  int unit_ = 0;
  int numberColumn_ = 0;
  int measuredWidth_ = -1;  // the line width the heights were last measured at
  ladder::NetworkListWindow window_;
  ladder::LadderEditor editor_;
  ladder::Rect selectionRect_;
  bool hasSelectionRect_ = false;
  QLineEdit* edit_ = nullptr;
  QPlainTextEdit* comment_ = nullptr;
  int editNetwork_ = -1;  // a label or comment being edited: its network
  int editPart_ = 0;
  ladder::Rect editRect_;  // the label or comment field being edited
  bool jumpLabel_ = false;
  ladder::Scroller scroller_;
  int pendingScroll_ = -1;  // a line or page step already taken by the scroller
  bool syncingBars_ = false;  // the bars are being set to where the list stands
  // Drag and drop: 1 armed by a press on an element, 2 dragging.
  int drag_ = 0;
  QPoint pressAt_;
  int dragNetwork_ = -1;
  ladder::Hit dragHit_;
  int dropNetwork_ = -1;
  ladder::Hit dropHit_;
  bool dropOk_ = false;
  // The drag as the insert marks see it, while dragging.
  ladder::DragState dragState_;
  // The place of an insert mark the last paint found under the mouse in network net, and the
  // paste that puts the element there; false when no mark is hovered.
  bool MarkedTarget(int net, ladder::Hit& to, int& paste);
  // Follows the mouse while dragging: the target network and place.
  void TrackDrop(QPoint p, bool copy);
  // Shift and a click (or an arrow) from the anchor element to the element hit: the children
  // of their innermost common group between the two, as the group's range (one child: the
  // element); false when the two share no group of the network's input tree.
  bool SelectRange(int network, const ladder::Hit& to);
  const ladder::Element* rangeAnchor_ = nullptr;  // the element a plain click selected last
  int rangeNetwork_ = -1;
  ladder::Rect currentCell_;  // the element clicked last, in list coordinates
  QMenu* menu_ = nullptr;
  ladder::TextField found_;
  bool hasFound_ = false;
  friend class LadderOnlineMode;
  std::unique_ptr<LadderOnlineMode> online_;
};

}  // namespace ws
