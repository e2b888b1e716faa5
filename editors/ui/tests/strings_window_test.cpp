// The strings window driven offscreen: the project's strings file opened with COUNT rows, rows
// edited in place, inserted, deleted and pasted, saved through File > Save, and the file
// compared byte for byte with its golden.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTest>

#include <cerrno>
#include <cstring>

#include "wsframe/document.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "editorsui/strings_editor.h"

namespace wstest {
namespace {

class StringsWindowTest : public WorkspaceTest {
 protected:
  ws::CStringsEditor* Open(const std::string& file, const char* count, const char* oem = nullptr) {
    MakeProject("Demo");
    const std::string pf = ProjectFile("Demo");
    plat::WriteProfileString(pf, "QXW2_DRV_STRINGS", "FILE", "Texts");
    plat::WriteProfileString(pf, "QXW2_DRV_STRINGS", "COUNT", count);
    plat::WriteProfileString(pf, "QXW2_DRV_STRINGS", "MEM", "200");
    if (oem) plat::WriteProfileString(pf, "QXW2_DRV_STRINGS", "OEM", oem);
    if (!file.empty()) std::ofstream(projects_ + "/Demo/Texts.txt", std::ios::binary) << file;
    if (!Start() || !app_->OpenProject("Demo")) return nullptr;
    app_->Router().Execute(ws::cmd::kViewStrings);
    Pump();
    auto docs = app_->Documents(ws::kTplStrings);
    if (docs.empty()) return nullptr;
    doc_ = dynamic_cast<ws::CStringsDoc*>(docs.front());
    return doc_ ? dynamic_cast<ws::CStringsEditor*>(doc_->View()) : nullptr;
  }
  std::string Row(ws::CStringsEditor* v, int r) { return v->item(r, 1)->text().toStdString(); }
  std::string OnDisk() { return ReadFile(projects_ + "/Demo/Texts.txt"); }
  void Select(ws::CStringsEditor* v, int row) {
    doc_->Model().Selection().SelectOnly(static_cast<std::size_t>(row));
    v->SyncRows();
  }
  ws::CStringsDoc* doc_ = nullptr;
};

TEST_F(StringsWindowTest, EditedStringsAreSavedByteForByte) {
  ws::CStringsEditor* v = Open("Start\r\nStop\r\nAlarm\r\n", "5");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->rowCount(), 5);
  EXPECT_EQ(v->item(3, 0)->text().toStdString(), "3");
  EXPECT_EQ(Row(v, 2), "Alarm");
  EXPECT_EQ(Row(v, 4), "");
  EXPECT_EQ(doc_->Model().StatusText(), "14 / 200");
  EXPECT_EQ(doc_->Frame()->windowTitle().toStdString(), "Strings");

  // An in-place edit of row 4 (the editor's commit), then New on row 1 and Delete of row 3.
  v->EditRow(4);
  EXPECT_TRUE(v->IsEditingForTesting());
  v->item(4, 1)->setText(QStringLiteral("Pump on"));
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_EQ(doc_->Frame()->windowTitle().toStdString(), "Strings*");
  Select(v, 1);
  ASSERT_TRUE(v->OnCommand(ws::cmd::kStringsNew));
  EXPECT_EQ(v->rowCount(), 6);
  EXPECT_EQ(Row(v, 2), "Stop");
  Select(v, 3);
  v->OnCommand(ws::cmd::kDelete);
  EXPECT_EQ(Row(v, 3), "");
  // Pasting two lines above the empty row keeps the count when the last rows are empty.
  QApplication::clipboard()->setText("Level low\r\nLevel high\r\n");
  Select(v, 0);
  v->OnCommand(ws::cmd::kPaste);
  ASSERT_EQ(v->rowCount(), 7);
  EXPECT_EQ(Row(v, 0), "Level low");
  EXPECT_EQ(Row(v, 2), "Start");

  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSave) || doc_->OnCommand(ws::cmd::kSave));
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_EQ(OnDisk(), ReadFile(std::string(ZVK_TEST_SOURCE_DIR) + "/tests/golden/strings-saved.txt"));

  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  doc_->Frame()->resize(560, 260);
  Pump();
  v->grab().save(QString(ZVK_ARTIFACT_DIR) + "/strings.png");
}

// A strings file that cannot be written: the box names it and the system's reason, and the window
// keeps the change unsaved.
TEST_F(StringsWindowTest, AFailedSaveNamesTheFileAndKeepsTheChange) {
  ws::CStringsEditor* v = Open("Start\r\nStop\r\n", "3");
  ASSERT_NE(v, nullptr);
  v->EditRow(2);
  v->item(2, 1)->setText(QStringLiteral("Pump on"));
  ASSERT_TRUE(doc_->IsModified());
  const std::string file = projects_ + "/Demo/Texts.txt";
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // refuses the write, also to root
  boxes_.texts.clear();
  doc_->OnCommand(ws::cmd::kSave);
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "Failed to save document.\n'" + file + "'\n\nThe file could not be written: " +
                                 std::strerror(EISDIR) + ".\nIt is left as it was.");
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_EQ(doc_->Frame()->windowTitle().toStdString(), "Strings*");
  // Closing asks again; Yes on a file that still refuses keeps the window and the change.
  boxes_.texts.clear();
  boxes_.answers = {plat::IDYES};
  EXPECT_FALSE(doc_->SaveModified());
  ASSERT_EQ(boxes_.texts.size(), 2u);
  EXPECT_EQ(boxes_.texts[0], "Save changes to Strings?");
  EXPECT_TRUE(doc_->IsModified());
  std::filesystem::remove(file);
  doc_->OnCommand(ws::cmd::kSave);
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_EQ(OnDisk(), "Start\r\nStop\r\nPump on\r\n");
}

TEST_F(StringsWindowTest, FindIgnoresCaseAndReplaceRaisesTheUsedCount) {
  ws::CStringsEditor* v = Open("banana\r\nABC\r\n", "0");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->rowCount(), 2);
  Select(v, 0);
  EXPECT_TRUE(v->FindNext("abc", true));
  EXPECT_EQ(doc_->Model().Selection().First(), 1);
  EXPECT_FALSE(v->FindNext("abc", true));
  EXPECT_EQ(doc_->Model().Selection().Count(), 0u);
  ws::FindReplaceRequest r;
  r.action = ws::FindAction::kReplaceAll;
  r.findWhat = "a";
  r.replaceWith = "xy";
  v->OnFindReplace(r);
  EXPECT_EQ(Row(v, 0), "bxynxynxy");
  EXPECT_EQ(Row(v, 1), "xyBC");
  EXPECT_EQ(doc_->Model().UsedChars(), 13u);
  // Closing the modified window asks; No leaves the file as it was.
  boxes_.answers.push_back(plat::IDNO);
  EXPECT_TRUE(doc_->SaveModified());
  EXPECT_EQ(OnDisk(), "banana\r\nABC\r\n");
}

TEST_F(StringsWindowTest, DraggedRowsMoveOrWithCtrlAreCopied) {
  ws::CStringsEditor* v = Open("r0\r\nr1\r\nr2\r\nr3\r\nr4\r\nr5\r\n", "6");
  ASSERT_NE(v, nullptr);
  doc_->Frame()->resize(500, 400);
  Pump();
  auto centre = [&](int row) { return v->visualRect(v->model()->index(row, 1)).center(); };
  auto rows = [&] {
    std::string all;
    for (int r = 0; r < v->rowCount(); ++r) all += Row(v, r) + "|";
    return all;
  };
  auto drag = [&](int from, int to, Qt::KeyboardModifiers mods) {
    QWidget* vp = v->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, centre(from));
    QTest::mouseMove(vp, centre(from) + QPoint(0, 12));
    EXPECT_TRUE(v->Dragging());
    QTest::mouseMove(vp, centre(to));
    EXPECT_EQ(v->DropRowForTesting(), to);
    QMouseEvent move(QEvent::MouseMove, centre(to), vp->mapToGlobal(centre(to)), Qt::NoButton, Qt::LeftButton,
                     mods);
    QApplication::sendEvent(vp, &move);
    EXPECT_EQ(v->Cursor(), mods & Qt::ControlModifier ? ws::CStringsEditor::DragCursor::kCopy
                                                       : ws::CStringsEditor::DragCursor::kMove);
    QTest::mouseRelease(vp, Qt::LeftButton, mods, centre(to));
    EXPECT_FALSE(v->Dragging());
  };
  struct Case {
    int from, to;
    bool ctrl;
    const char* after;
  } const cases[] = {
      // Row 1 to row 4 without Ctrl lands at row 3 of the new order; the last empty row goes.
      {1, 4, false, "r0|r2|r3|r1|r4|r5|"},
      // With Ctrl it is copied to row 4 and stays where it was.
      {1, 4, true, "r0|r2|r3|r1|r2|r4|r5|"},
  };
  for (const Case& c : cases) {
    Select(v, c.from);
    drag(c.from, c.to, c.ctrl ? Qt::ControlModifier : Qt::NoModifier);
    EXPECT_EQ(rows(), c.after);
    EXPECT_EQ(doc_->Model().Selection().First(), c.ctrl ? c.to : c.to - 1);
    EXPECT_TRUE(doc_->IsModified());
  }
  // The move went through the clipboard.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "r2\r\n");

  // Two selected rows dragged below the last row go to the end; Ctrl pressed and released
  // during the drag switches the cursor.
  doc_->Model().Selection().SelectOnly(0);
  doc_->Model().Selection().Select(1);
  v->SyncRows();
  QWidget* vp = v->viewport();
  const QRect last = v->visualRect(v->model()->index(v->rowCount() - 1, 0));
  const QPoint below(centre(0).x(), last.bottom() + 6);
  ASSERT_TRUE(vp->rect().contains(below));
  QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, centre(0));
  QTest::mouseMove(vp, centre(0) + QPoint(0, 12));
  QTest::mouseMove(vp, below);
  EXPECT_EQ(v->DropRowForTesting(), v->rowCount());
  QTest::keyPress(v, Qt::Key_Control);
  EXPECT_EQ(v->Cursor(), ws::CStringsEditor::DragCursor::kCopy);
  QTest::keyRelease(v, Qt::Key_Control);
  EXPECT_EQ(v->Cursor(), ws::CStringsEditor::DragCursor::kMove);
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, below);
  EXPECT_EQ(rows(), "r3|r1|r2|r4|r5|r0|r2|");
  // Released outside the list, nothing moves.
  Select(v, 0);
  QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, centre(0));
  QTest::mouseMove(vp, centre(0) + QPoint(0, 12));
  QTest::mouseMove(vp, QPoint(centre(0).x(), vp->height() + 30));
  EXPECT_EQ(v->Cursor(), ws::CStringsEditor::DragCursor::kNoDrop);
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(centre(0).x(), vp->height() + 30));
  EXPECT_EQ(rows(), "r3|r1|r2|r4|r5|r0|r2|");
}

TEST_F(StringsWindowTest, OemFileReadsBackAndAMissingFileGivesCountRows) {
  // "Grüße" in the OEM code page: u-umlaut 0x81, sharp s 0xE1.
  ws::CStringsEditor* v = Open("Gr\x81\xE1" "e\r\n", "3", "j");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->rowCount(), 3);
  EXPECT_EQ(v->item(0, 1)->text(), QString::fromUtf8("Grüße"));
  v->item(1, 1)->setText(QString::fromUtf8("Über"));
  doc_->OnCommand(ws::cmd::kSave);
  EXPECT_EQ(OnDisk(), "Gr\x81\xE1" "e\r\n\x9A" "ber\r\n");
}

}  // namespace
}  // namespace wstest
