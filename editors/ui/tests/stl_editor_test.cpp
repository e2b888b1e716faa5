// The statement-list editor driven offscreen: the shared find/replace dialog, find, replace and
// replace all in the editor, the operand picker, and texts outside ASCII.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>
#include <QActionGroup>
#include <QTest>
#include <QTextBlock>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

#include "editorsui/alloc_operand_dlg.h"
#include "editors/project_glue.h"
#include "editors/stl_document.h"
#include "wsframe/find_replace.h"
#include "fixture.h"
#include "wsframe/ids.h"
#include "module_dialogs.h"
#include "module_call_model.h"
#include "core/module_params.h"
#include "platui/widgets.h"
#include "platui/app.h"
#include "platui/type_ahead.h"
#include <QMessageBox>
#include <QWindow>
#include "plat/sound.h"
#include "editorsui/stl_editor.h"
#include "editorsui/stl_editor_frame.h"

namespace wstest {
namespace {

class StlEditorTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    oldSink_ = plat::SetSoundSink({[this](const std::string& path) { plays_.push_back(path); },
                                   [this](plat::Beep kind) {
                                     if (kind == plat::Beep::kCriticalStop) ++beeps_;
                                     if (kind == plat::Beep::kAsterisk) ++asterisks_;
                                   }});
  }
  // A project with one program whose file holds the given internal text, open in its editor.
  ws::CSTLEditor* OpenWith(const std::string& internal) {
    MakeProject("Demo");
    if (!Start() || !app_->OpenProject("Demo")) return nullptr;
    ws::SetStlDeclareHookForTesting([](editors::AllocTexts&, editors::AllocField) { return false; });
    module_ = NewStl(0, 1, 0, "Main");
    if (!module_) return nullptr;
    std::ofstream(core::GetProject().GetModuleSourcePath(*module_), std::ios::binary) << internal;
    doc_ = app_->OpenDocumentFile(module_->fileName);
    return doc_ ? dynamic_cast<ws::CSTLEditor*>(doc_->View()) : nullptr;
  }
  void TearDown() override {
    // The close at the end still reformats and may declare.
    WorkspaceTest::TearDown();
    ws::SetStlDeclareHookForTesting({});
    ws::SetOperandPickerHookForTesting({});
    plat::SetSoundSink(std::move(oldSink_));
  }
  int Beeps() const { return beeps_; }
  std::string OnDisk() const { return ReadFile(core::GetProject().GetModuleSourcePath(*module_)); }
  std::string Selected(ws::CSTLEditor* ed) const { return ed->textCursor().selectedText().toStdString(); }
  int SelectedLine(ws::CSTLEditor* ed) const { return ed->textCursor().blockNumber(); }

  core::ModuleEntry* module_ = nullptr;
  ws::CDocument* doc_ = nullptr;
  plat::SoundSink oldSink_;
  int beeps_ = 0;
  int asterisks_ = 0;
  std::vector<std::string> plays_;
};

TEST_F(StlEditorTest, OneDialogForFindAndReplaceKeepsTextsAndOptions) {
  ASSERT_TRUE(OpenWith("wE0.0\r\n"));
  ws::CMainFrame* frame = app_->Frame();
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kFind));
  ws::CFindReplaceDialog* find = frame->FindDialog();
  ASSERT_NE(find, nullptr);
  EXPECT_TRUE(find->FindOnlyForTesting());
  EXPECT_EQ(find->findChild<QLineEdit*>("1153"), nullptr);  // no replace field in Find
  EXPECT_FALSE(find->findChild<QCheckBox*>("1040")->isVisibleTo(find));  // whole word never shown
  find->findChild<QLineEdit*>("1152")->setText("I0.0");
  find->findChild<QCheckBox*>("1041")->setChecked(true);
  find->Press(ws::FindAction::kFindNext);
  EXPECT_EQ(frame->FindState().LastFind(), "I0.0");
  EXPECT_TRUE(frame->FindState().Flags().matchCase);
  // Find again: the same dialog comes up.
  frame->ShowFindReplace(true);
  EXPECT_EQ(frame->FindDialog(), find);
  // Replace while Find is open: Find goes, Replace comes with the last texts and options.
  QPointer<ws::CFindReplaceDialog> old(find);
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kReplace));
  ws::CFindReplaceDialog* repl = frame->FindDialog();
  ASSERT_NE(repl, nullptr);
  EXPECT_FALSE(repl->FindOnlyForTesting());
  EXPECT_NE(repl, old.data());
  EXPECT_EQ(repl->findChild<QLineEdit*>("1152")->text(), "I0.0");
  EXPECT_TRUE(repl->findChild<QCheckBox*>("1041")->isChecked());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull());
  // The replace text is kept only by Replace and Replace All.
  repl->findChild<QLineEdit*>("1153")->setText("I0.7");
  repl->Press(ws::FindAction::kFindNext);
  EXPECT_EQ(frame->FindState().LastReplace(), "");
  repl->Press(ws::FindAction::kReplace);
  EXPECT_EQ(frame->FindState().LastReplace(), "I0.7");
  // Cancel ends the dialog; the frame forgets it but keeps the texts.
  repl->Press(ws::FindAction::kTerminate);
  Pump();
  EXPECT_EQ(frame->FindDialog(), nullptr);
  EXPECT_FALSE(frame->FindState().IsOpen());
  EXPECT_EQ(frame->FindState().LastFind(), "I0.0");
  // With no window open, a notification reaches no view and harms nothing.
  app_->CloseDocument(doc_);
  const int beeps = Beeps();
  frame->ShowFindReplace(true);
  frame->FindDialog()->Press(ws::FindAction::kFindNext);
  EXPECT_EQ(Beeps(), beeps);
}

TEST_F(StlEditorTest, FindNextWalksTheHitsThenBeepsAndStartsOver) {
  ws::CSTLEditor* ed = OpenWith("wE0.0\r\nuE0.1\r\ndsA0.0\r\n");
  ASSERT_NE(ed, nullptr);
  ws::CMainFrame* frame = app_->Frame();
  EXPECT_FALSE(app_->Router().Query(ws::cmd::kFindNext).enabled);  // no search text yet
  frame->ShowFindReplace(true);
  frame->FindDialog()->findChild<QLineEdit*>("1152")->setText("i0.");
  frame->FindDialog()->Press(ws::FindAction::kFindNext);
  EXPECT_EQ(Selected(ed), "I0.");
  EXPECT_EQ(SelectedLine(ed), 0);
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kFindNext).enabled);
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kFindNext));
  EXPECT_EQ(SelectedLine(ed), 1);
  const int beeps = Beeps();
  boxes_.texts.clear();
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kFindNext));
  EXPECT_EQ(Beeps(), beeps + 1);
  EXPECT_TRUE(boxes_.texts.empty());  // no message box
  EXPECT_FALSE(ed->textCursor().hasSelection());
  // The next search starts at the top again.
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kFindNext));
  EXPECT_EQ(SelectedLine(ed), 0);
  // Match case: the lower-case text is not there.
  frame->FindDialog()->findChild<QCheckBox*>("1041")->setChecked(true);
  frame->FindDialog()->Press(ws::FindAction::kFindNext);
  EXPECT_EQ(Beeps(), beeps + 2);
}

// Return presses the default button, Find Next, wherever the focus is in the dialog: from either
// field, by the main or the keypad key, and by a line feed, which input tools send for a new
// line.
TEST_F(StlEditorTest, ReturnInTheFindDialogSearchesAsFindNextDoes) {
  ws::CSTLEditor* ed = OpenWith("wE0.0\r\nuE0.1\r\nwE0.0\r\n");
  ASSERT_NE(ed, nullptr);
  ws::CMainFrame* frame = app_->Frame();
  struct Key {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
  };
  const Key keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier, "\r"},
                      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r"},
                      {"line feed", Qt::Key_unknown, Qt::NoModifier, "\n"}};
  for (bool findOnly : {true, false}) {
    for (const char* field : {"1152", "1153"}) {
      if (findOnly && std::string(field) == "1153") continue;  // Find has no replace field
      for (const Key& k : keys) {
        const std::string what = std::string(findOnly ? "Find" : "Replace") + ", field " + field + ", " + k.what;
        frame->ShowFindReplace(findOnly);
        ws::CFindReplaceDialog* dlg = frame->FindDialog();
        ASSERT_NE(dlg, nullptr) << what;
        dlg->findChild<QLineEdit*>("1152")->setText("I0.0");
        if (!findOnly) dlg->findChild<QLineEdit*>("1153")->setText("I0.7");
        ed->Select({0, 0});
        auto* edit = dlg->findChild<QLineEdit*>(field);
        edit->setFocus();
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, QString::fromLatin1(k.text));
        QApplication::sendEvent(edit, &press);
        EXPECT_EQ(Selected(ed), "I0.0") << what;
        EXPECT_EQ(SelectedLine(ed), 0) << what;
        // A second press goes on to the next hit; nothing is replaced by it.
        QKeyEvent again(QEvent::KeyPress, k.key, k.modifiers, QString::fromLatin1(k.text));
        QApplication::sendEvent(edit, &again);
        EXPECT_EQ(SelectedLine(ed), 2) << what;
        EXPECT_EQ(ed->LineTextForTesting(0).find("I0.7"), std::string::npos) << what;
        EXPECT_EQ(frame->FindState().LastFind(), "I0.0") << what;
      }
    }
  }
  EXPECT_FALSE(doc_->IsModified());
}

TEST_F(StlEditorTest, ReplaceAndReplaceAllChangeTheProgram) {
  ws::CSTLEditor* ed = OpenWith("wE0.0\r\nuE0.1\r\ndsA0.0\r\n");
  ASSERT_NE(ed, nullptr);
  ws::CMainFrame* frame = app_->Frame();
  frame->ShowFindReplace(false);
  ws::CFindReplaceDialog* dlg = frame->FindDialog();
  dlg->findChild<QLineEdit*>("1152")->setText("I0.1");
  dlg->findChild<QLineEdit*>("1153")->setText("I0.2");
  // The first Replace only finds: the selection is no hit yet.
  dlg->Press(ws::FindAction::kReplace);
  EXPECT_EQ(Selected(ed), "I0.1");
  EXPECT_FALSE(doc_->IsModified());
  const int beeps = Beeps();
  dlg->Press(ws::FindAction::kReplace);
  EXPECT_NE(ed->LineTextForTesting(1).find("I0.2"), std::string::npos) << ed->LineTextForTesting(1);
  EXPECT_EQ(Beeps(), beeps + 1);  // no further hit
  EXPECT_TRUE(doc_->IsModified());
  // Replace All from the top: a replacement that holds the searched text is not searched again.
  dlg->findChild<QLineEdit*>("1152")->setText("0.");
  dlg->findChild<QLineEdit*>("1153")->setText("10.");
  dlg->Press(ws::FindAction::kReplaceAll);
  EXPECT_NE(ed->LineTextForTesting(0).find("I10.0"), std::string::npos) << ed->LineTextForTesting(0);
  EXPECT_NE(ed->LineTextForTesting(1).find("I10.2"), std::string::npos) << ed->LineTextForTesting(1);
  EXPECT_NE(ed->LineTextForTesting(2).find("O10.0"), std::string::npos) << ed->LineTextForTesting(2);
  // Undo takes the whole Replace All back at once.
  ed->undo();
  EXPECT_NE(ed->LineTextForTesting(0).find("I0.0"), std::string::npos) << ed->LineTextForTesting(0);
  EXPECT_NE(ed->LineTextForTesting(2).find("O0.0"), std::string::npos) << ed->LineTextForTesting(2);
  ed->redo();
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  EXPECT_EQ(OnDisk(), "wE10.0\r\nuE10.2\r\ndsA10.0\r\n");
  // Nothing to replace: the beep.
  dlg->findChild<QLineEdit*>("1152")->setText("XYZ");
  dlg->Press(ws::FindAction::kReplaceAll);
  EXPECT_EQ(Beeps(), beeps + 2);
}

TEST_F(StlEditorTest, InsertOperandPutsThePickedTextInPlaceOfTheSelection) {
  ws::CSTLEditor* ed = OpenWith("wE0.0\r\n");
  ASSERT_NE(ed, nullptr);
  std::string offered = "-";
  ws::SetOperandPickerHookForTesting([&](std::string& text) {
    offered = text;
    text = "Motor";
    return true;
  });
  // Select "I0.0" of the first line.
  ASSERT_TRUE(ed->FindNext("I0.0", {}));
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kInsertOperand).enabled);
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kInsertOperand));
  EXPECT_EQ(offered, "I0.0");
  EXPECT_NE(ed->LineTextForTesting(0).find(" Motor "), std::string::npos) << ed->LineTextForTesting(0);
  EXPECT_EQ(ed->LineTextForTesting(0).find("I0.0"), std::string::npos) << ed->LineTextForTesting(0);
  // Cancel changes nothing.
  const QString before = ed->toPlainText();
  ws::SetOperandPickerHookForTesting([](std::string&) { return false; });
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kInsertOperand));
  EXPECT_EQ(ed->toPlainText(), before);
}

// Insert Module Call puts the whole call where the caret is, its CMP line included: at the end
// of a line whose symbol shows as automatic comment the call must not become part of that
// comment, whose text the next reformat drops.
TEST_F(StlEditorTest, InsertModuleCallKeepsItsCallLineWhereverTheCaretIs) {
  // IF I1.2 / THEN SET O1.2 'Pump contactor / (empty) / OTHRW RESET O1.2 'Pump contactor
  const std::string program = "wE1.2\r\ndsA1.2\r\n\r\nfrA1.2\r\n";
  ASSERT_NE(OpenWith(program), nullptr);
  core::ModuleEntry* cmp = NewStl(core::kKindCmp, 5, 1, "Mixer");
  ASSERT_NE(cmp, nullptr);
  core::ModuleParams d;
  d.info = "Mixer";
  d.inputs[0] = "Start";
  ASSERT_TRUE(core::WriteModuleParams(core::GetProject().GetModuleMfuPath(*cmp), "GB", d));
  editors::CAllocList* list = editors::GetAllocList(&core::GetProject());
  ASSERT_NE(list, nullptr);
  list->Add(editors::MakeAllocEntry("A1.2", "Pump", "Pump contactor", list->Notation()));
  app_->runModuleCallDialog = [&](ws::ModuleCallModel& m) {
    m.Choose(cmp);
    m.operands.inputs[0] = "FW2";
    return m.Accept();
  };
  app_->CloseDocument(doc_);
  struct Case {
    const char* what;
    int line;
    int from, to;  // columns; -1 the end of the line, -2 the start of its automatic comment (+ offset)
    int fromOffset = 0, toOffset = 0;
    const char* after;   // the internal line the call follows
    const char* before;  // and the one after it
  };
  const Case cases[] = {
      {"end of the line with the symbol comment", 1, -1, -1, 0, 0, "dsA1.2", "frA1.2"},
      {"inside that comment", 1, -2, -2, 4, 4, "dsA1.2", "frA1.2"},
      {"on its apostrophe", 1, -2, -2, 0, 0, "dsA1.2", "frA1.2"},
      {"a selection in the comment", 1, -2, -2, 1, 5, "dsA1.2", "frA1.2"},
      {"end of a line without comment", 0, -1, -1, 0, 0, "wE1.2", "dsA1.2"},
      {"an empty line", 2, -1, -1, 0, 0, "dsA1.2", "frA1.2"},
  };
  for (const Case& c : cases) {
    std::ofstream(core::GetProject().GetModuleSourcePath(*module_), std::ios::binary | std::ios::trunc) << program;
    doc_ = app_->OpenDocumentFile(module_->fileName);
    ASSERT_NE(doc_, nullptr) << c.what;
    auto* ed = dynamic_cast<ws::CSTLEditor*>(doc_->View());
    ASSERT_NE(ed, nullptr) << c.what;
    ed->setFocus();
    const QTextBlock b = ed->document()->findBlockByNumber(c.line);
    const int comment = b.text().indexOf('\'');
    if (c.from == -2) {
      ASSERT_GE(comment, 0) << c.what << ": " << b.text().toStdString();
    }
    auto column = [&](int col, int offset) { return col == -1 ? b.length() - 1 : col == -2 ? comment + offset : col; };
    QTextCursor cur(ed->document());
    cur.setPosition(b.position() + column(c.from, c.fromOffset));
    cur.setPosition(b.position() + column(c.to, c.toOffset), QTextCursor::KeepAnchor);
    ed->setTextCursor(cur);
    ASSERT_TRUE(app_->Router().Execute(ws::cmd::kModuleCall)) << c.what;
    const std::string shown = ed->toPlainText().toStdString();
    EXPECT_NE(shown.find("CMP 5"), std::string::npos) << c.what << ":\n" << shown;
    // Both lines with the symbol keep their comment.
    std::size_t comments = 0;
    for (std::size_t p = shown.find("'Pump contactor"); p != std::string::npos; p = shown.find("'Pump contactor", p + 1))
      ++comments;
    EXPECT_EQ(comments, 2u) << c.what << ":\n" << shown;
    ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSave)) << c.what;
    // The file in lines: the call line once, between the lines it was put between, and every
    // statement of before still there.
    std::vector<std::string> lines;
    std::istringstream in(OnDisk());
    for (std::string l; std::getline(in, l);) lines.push_back(l.substr(0, l.find('\r')));
    auto at = [&](std::string_view start) {
      auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
      return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
    };
    const int call = at("c5");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("c5", 0) == 0; }), 1)
        << c.what << ":\n" << OnDisk();
    EXPECT_LT(at(c.after), call) << c.what << ":\n" << OnDisk();
    EXPECT_GT(at(c.before), call) << c.what << ":\n" << OnDisk();
    for (const char* kept : {"wE1.2", "dsA1.2", "frA1.2"}) EXPECT_GE(at(kept), 0) << c.what << ": " << kept;
    app_->CloseDocument(doc_);
    doc_ = nullptr;
  }
  app_->runModuleCallDialog = nullptr;
}

TEST_F(StlEditorTest, OperandPickerListsTheAllocationListAndHandsBackSymbolOrOperand) {
  ASSERT_TRUE(OpenWith("\r\n"));
  editors::CAllocList* list = editors::GetAllocList(&core::GetProject());
  ASSERT_NE(list, nullptr);
  list->Add(editors::MakeAllocEntry("A0.1", "Lamp", "Lamp on", list->Notation()));
  list->Add(editors::MakeAllocEntry("E0.3", "", "spare", list->Notation()));
  {
    ws::CAllocOperandDlg dlg(nullptr, list, "");
    QTreeWidget* rows = dlg.List();
    ASSERT_EQ(rows->topLevelItemCount(), 2);
    EXPECT_TRUE(rows->isEnabled());
    // An empty text takes the first row's.
    const std::string first = rows->topLevelItem(0)->text(1).isEmpty()
                                  ? rows->topLevelItem(0)->text(0).toStdString()
                                  : rows->topLevelItem(0)->text(1).toStdString();
    EXPECT_EQ(dlg.Text(), first);
    for (int r = 0; r < 2; ++r) {
      dlg.SelectRow(r);
      const std::string op = rows->topLevelItem(r)->text(0).toStdString();
      EXPECT_EQ(dlg.Text(), op == "I0.3" ? "I0.3" : "Lamp") << op;
    }
  }
  // A text given by the caller stays; without a project the list is empty and disabled.
  ws::CAllocOperandDlg kept(nullptr, list, "FW3");
  EXPECT_EQ(kept.Text(), "FW3");
  ws::CAllocOperandDlg none(nullptr, nullptr, "");
  EXPECT_EQ(none.List()->topLevelItemCount(), 0);
  EXPECT_FALSE(none.List()->isEnabled());
}

// Insert > Operand as a user goes through it from the keyboard: the picker opens with the
// selected operand in its field, the keys typed replace it, Enter takes them into the line.
TEST_F(StlEditorTest, TheOperandPickerTakesWhatIsTypedFirst) {
  ws::CSTLEditor* ed = OpenWith("wE0.0\r\n");
  ASSERT_NE(ed, nullptr);
  editors::CAllocList* list = editors::GetAllocList(&core::GetProject());
  ASSERT_NE(list, nullptr);
  list->Add(editors::MakeAllocEntry("A0.1", "Lamp", "Lamp on", list->Notation()));
  ws::SetOperandPickerHookForTesting({});
  ASSERT_TRUE(ed->FindNext("I0.0", {}));
  QString focus = "none", preset;
  bool seen = false;
  WhenModal<QDialog>([&](QDialog* d) {
    seen = true;
    EXPECT_EQ(d->objectName(), "311");
    // The keys go where the keyboard is once the box is the active window.
    d->activateWindow();
    EXPECT_TRUE(PumpUntil([d] { return QApplication::activeWindow() == d; }));
    QWidget* f = QApplication::focusWidget();
    if (f) focus = f->objectName();
    if (auto* field = d->findChild<QLineEdit*>("1042")) preset = field->text();
    QWidget* to = f ? f : d;
    QTest::keyClicks(to, "Pump");
    QTest::keyClick(to, Qt::Key_Return);
    if (d->isVisible()) d->reject();
  });
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kInsertOperand));
  ASSERT_TRUE(seen);
  EXPECT_EQ(focus, "1042") << "the operand field has the keyboard";
  EXPECT_EQ(preset, "I0.0");
  EXPECT_NE(ed->LineTextForTesting(0).find("Pump"), std::string::npos) << ed->LineTextForTesting(0);
  EXPECT_EQ(ed->LineTextForTesting(0).find("I0.0"), std::string::npos) << ed->LineTextForTesting(0);
}

TEST_F(StlEditorTest, CommentsInTheAnsiCodePageSurviveEditing) {
  // "Motor für Pumpe" with the code page's u-umlaut, and a euro sign from its upper range.
  const std::string comment = "\"Motor f\xFCr Pumpe \x80";
  ws::CSTLEditor* ed = OpenWith("wE0.0\r\n" + comment + "\r\n");
  ASSERT_NE(ed, nullptr);
  EXPECT_NE(ed->document()->findBlockByNumber(1).text().indexOf(QString::fromUtf8("f\u00fcr Pumpe \u20ac")), -1)
      << ed->document()->findBlockByNumber(1).text().toStdString();
  // Find works on the same characters.
  ASSERT_TRUE(ed->FindNext("f\xFCr", {}));
  EXPECT_EQ(ed->textCursor().blockNumber(), 1);
  // An edit elsewhere and a save keep the bytes.
  QTextCursor c(ed->document()->findBlockByNumber(0));
  ed->setTextCursor(c);
  QTest::keyClicks(ed, "nop ");
  QTest::keyClick(ed, Qt::Key_Down);
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  EXPECT_NE(OnDisk().find(comment), std::string::npos) << OnDisk();
}

// A module whose file cannot be written: the box names it and the system's reason, the editor
// keeps the change unsaved, and closing asks again (Yes on a file that still refuses keeps it open).
TEST_F(StlEditorTest, AFailedSaveKeepsTheChangeAndClosingAsksAgain) {
  ws::CSTLEditor* ed = OpenWith("wE0.0\r\n");
  ASSERT_NE(ed, nullptr);
  const std::string source = core::GetProject().GetModuleSourcePath(*module_);
  ed->setTextCursor(QTextCursor(ed->document()->findBlockByNumber(0)));
  QTest::keyClicks(ed, "nop ");
  QTest::keyClick(ed, Qt::Key_Down);
  ASSERT_TRUE(doc_->IsModified());
  std::filesystem::remove(source);
  std::filesystem::create_directory(source);  // refuses the write, also to root
  const std::string box = "Failed to save document.\n'" + source + "'\n\nThe file could not be written: " +
                          std::strerror(EISDIR) + ".\nIt is left as it was.\nNone of the files of this save was changed.";
  boxes_.texts.clear();
  app_->Router().Execute(ws::cmd::kSave);
  EXPECT_EQ(boxes_.texts, std::vector<std::string>{box});
  EXPECT_TRUE(doc_->IsModified());
  boxes_.texts.clear();
  boxes_.answers = {plat::IDYES};
  EXPECT_FALSE(app_->CloseProject());
  ASSERT_EQ(boxes_.texts.size(), 2u);
  EXPECT_EQ(boxes_.texts[0], "Save changes to " + module_->displayName + "?");
  EXPECT_EQ(boxes_.texts[1], box);
  EXPECT_TRUE(doc_->IsModified());
  std::filesystem::remove(source);
  boxes_.answers = {plat::IDYES};
  EXPECT_TRUE(app_->CloseProject());
  doc_ = nullptr;
  EXPECT_TRUE(std::filesystem::is_regular_file(source));
  EXPECT_NE(ReadFile(source), "wE0.0\r\n") << "the change is in the file";
}

TEST_F(StlEditorTest, SaveAsOntoAnotherModuleReplacesIt) {
  ws::CSTLEditor* ed = OpenWith("wE0.0\r\n");
  ASSERT_NE(ed, nullptr);
  core::CProject& p = core::GetProject();
  core::ModuleEntry* old = NewStl(0, 2, 1, "Old");
  ASSERT_NE(old, nullptr);
  std::ofstream(p.GetModuleSourcePath(*old), std::ios::binary) << "nop\r\n";
  std::ofstream(p.GetModuleLogPath(*module_), std::ios::binary) << "log of P1";
  ASSERT_NE(app_->OpenDocumentFile(old->fileName), nullptr);
  const std::size_t before = app_->Documents(ws::kTplStl).size();
  app_->Frame()->Mdi()->setActiveSubWindow(doc_->Frame());
  QTest::keyClicks(ed, "set o0.1");
  QTest::keyClick(ed, Qt::Key_Return);
  dialogs_.choice = core::ModuleChoice{0, 2, 1, "Copy", nullptr};
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kSaveAs).enabled);
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kSaveAs));
  // The dialog came up with the module being saved.
  EXPECT_EQ(dialogs_.saveAsPreset.kind, 0);
  EXPECT_EQ(dialogs_.saveAsPreset.number, 1);
  EXPECT_EQ(dialogs_.saveAsPreset.version, 0);
  EXPECT_EQ(dialogs_.saveAsPreset.comment, "Main");
  EXPECT_EQ(dialogs_.saveAsPreset.overwrite, module_);
  // The old module went with its window; the new one holds the text and the files of P1.
  EXPECT_EQ(app_->Documents(ws::kTplStl).size(), before - 1);
  core::ModuleEntry* now = p.FindModule(-1, 0, 2, 1);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->comment, "Copy");
  EXPECT_EQ(now->language, core::kLangStl);
  EXPECT_EQ(doc_->Path(), p.GetModuleSourcePath(*now));
  EXPECT_FALSE(doc_->IsModified());
  const std::string text = ReadFile(p.GetModuleSourcePath(*now));
  EXPECT_NE(text.find("sA0.1"), std::string::npos) << text;
  EXPECT_EQ(ReadFile(p.GetModuleLogPath(*now)), "log of P1");
  EXPECT_EQ(ReadFile(p.GetModuleBakPath(*module_)), "wE0.0\r\n");
  EXPECT_EQ(ReadFile(p.GetModuleSourcePath(*module_)), "wE0.0\r\n");  // P1 itself is unchanged
  EXPECT_EQ(doc_->Title(), now->shortDisplayName + " - Copy");
  // The module list on disk names the new module once.
  const std::string zq4 = ReadFile(ProjectFile("Demo"));
  EXPECT_NE(zq4.find("Copy"), std::string::npos);
  EXPECT_EQ(zq4.find("Old"), std::string::npos);
}

// Save As onto another module that fails (a side file of the module saved cannot be read) leaves
// that module in the list with all its files; one that succeeds removes the files of the other
// module that the save did not replace, after the new ones are in place.
TEST_F(StlEditorTest, SaveAsOntoAnotherModuleLosesItOnlyWhenTheSaveIsInPlace) {
  struct Case {
    const char* what;
    bool sideFileUnreadable;
  } const cases[] = {{"the save fails", true}, {"the save goes through", false}};
  ws::CSTLEditor* ed = OpenWith("wE0.0\r\n");
  ASSERT_NE(ed, nullptr);
  core::CProject& p = core::GetProject();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::ModuleEntry* old = p.FindModule(-1, 0, 2, 1);
    if (!old) old = NewStl(0, 2, 1, "Old");
    ASSERT_NE(old, nullptr);
    const std::string src = p.GetModuleSourcePath(*old), log = p.GetModuleLogPath(*old), mfu = p.GetModuleMfuPath(*old);
    std::ofstream(src, std::ios::binary) << "nop\r\n";
    std::ofstream(log, std::ios::binary) << "log of P2";
    std::ofstream(mfu, std::ios::binary) << "[MODULE]\r\nINFO_GB=P2\r\n";
    const std::string sideLog = p.GetModuleLogPath(*module_);
    std::filesystem::remove_all(sideLog);
    if (c.sideFileUnreadable) std::filesystem::create_directory(sideLog);
    else std::ofstream(sideLog, std::ios::binary) << "log of P1";
    QTest::keyClicks(ed, "set o0.1");
    QTest::keyClick(ed, Qt::Key_Return);
    dialogs_.choice = core::ModuleChoice{0, 2, 1, "Copy", nullptr};
    boxes_.texts.clear();
    EXPECT_EQ(static_cast<ws::CSTLDoc*>(doc_)->SaveAs(), !c.sideFileUnreadable);
    core::ModuleEntry* now = p.FindModule(-1, 0, 2, 1);
    ASSERT_NE(now, nullptr);
    if (c.sideFileUnreadable) {
      ASSERT_EQ(boxes_.texts.size(), 1u);
      EXPECT_NE(boxes_.texts[0].find(sideLog), std::string::npos) << boxes_.texts[0];
      EXPECT_EQ(now, old);
      EXPECT_EQ(now->comment, "Old");
      EXPECT_EQ(ReadFile(src), "nop\r\n");
      EXPECT_EQ(ReadFile(log), "log of P2");
      EXPECT_EQ(ReadFile(mfu), "[MODULE]\r\nINFO_GB=P2\r\n");
      EXPECT_NE(ReadFile(ProjectFile("Demo")).find("Old"), std::string::npos);
      std::filesystem::remove_all(sideLog);
      continue;
    }
    EXPECT_TRUE(boxes_.texts.empty()) << boxes_.texts.front();
    EXPECT_EQ(now->comment, "Copy");
    EXPECT_NE(ReadFile(src).find("sA0.1"), std::string::npos);
    EXPECT_EQ(ReadFile(log), "log of P1");
    EXPECT_FALSE(std::filesystem::exists(mfu)) << "the other module's description stayed under the new module";
    const std::string zq4 = ReadFile(ProjectFile("Demo"));
    EXPECT_EQ(zq4.find("Old"), std::string::npos);
  }
}

TEST_F(StlEditorTest, SaveAsUnderTheSameNumbersOnlyTakesTheComment) {
  ASSERT_TRUE(OpenWith("wE0.0\r\n"));
  const int modules = core::GetProject().GetModuleCount();
  dialogs_.choice = core::ModuleChoice{0, 1, 0, "Main renamed", nullptr};
  EXPECT_TRUE(static_cast<ws::CSTLDoc*>(doc_)->SaveAs());
  EXPECT_EQ(core::GetProject().GetModuleCount(), modules);
  EXPECT_EQ(module_->comment, "Main renamed");
  EXPECT_EQ(doc_->Path(), core::GetProject().GetModuleSourcePath(*module_));
  EXPECT_NE(ReadFile(ProjectFile("Demo")).find("Main renamed"), std::string::npos);
  // Cancel changes nothing.
  dialogs_.saveAsCancel = true;
  dialogs_.choice = core::ModuleChoice{0, 9, 1, "Never", nullptr};
  EXPECT_FALSE(static_cast<ws::CSTLDoc*>(doc_)->SaveAs());
  EXPECT_EQ(core::GetProject().FindModule(-1, 0, 9, 1), nullptr);
  EXPECT_EQ(core::GetProject().GetModuleCount(), modules);
}

TEST_F(StlEditorTest, SaveAsThatCannotWriteTakesTheNewModuleBack) {
  ASSERT_TRUE(OpenWith("wE0.0\r\n"));
  core::CProject& p = core::GetProject();
  const int modules = p.GetModuleCount();
  // A folder in the place of the new source file makes the write fail.
  std::filesystem::create_directory(p.GetFolder() + "/" + core::ModuleFileName(core::kLangStl, 0, 5, 1));
  dialogs_.choice = core::ModuleChoice{0, 5, 1, "Fails", nullptr};
  boxes_.texts.clear();
  EXPECT_FALSE(static_cast<ws::CSTLDoc*>(doc_)->SaveAs());
  // The box names the file and the system's reason.
  const std::string source = p.GetFolder() + "/" + core::ModuleFileName(core::kLangStl, 0, 5, 1);
  EXPECT_NE(std::find(boxes_.texts.begin(), boxes_.texts.end(),
                      "Failed to save document.\n'" + source + "'\n\nThe file could not be written: " +
                          std::strerror(EISDIR) + ".\nIt is left as it was.\nNone of the files of this save was changed."),
            boxes_.texts.end())
      << (boxes_.texts.empty() ? std::string() : boxes_.texts.back());
  EXPECT_EQ(p.FindModule(-1, 0, 5, 1), nullptr);
  EXPECT_EQ(p.GetModuleCount(), modules);
  EXPECT_EQ(doc_->Path(), p.GetModuleSourcePath(*module_));
  EXPECT_EQ(ReadFile(ProjectFile("Demo")).find("Fails"), std::string::npos);
}

// An online view as the online part of the program gives one: it scrolls over a range of its own.
class FakeOnlineView : public QWidget, public ws::StlScrollable {
 public:
  int ScrollPos() const override { return pos; }
  int ScrollRange() const override { return 1000; }
  void ScrollTo(int p) override { pos = p; }
  int pos = 0;
};

class StlFrameTest : public StlEditorTest {
 protected:
  void TearDown() override {
    StlEditorTest::TearDown();
    ws::SetStlOnlineViewFactory({});
  }
  void WithOnlineView() {
    ws::SetStlOnlineViewFactory([this](ws::CSTLDoc&, ws::CSTLEditorFrame&) {
      online_ = new FakeOnlineView;
      return online_;
    });
  }
  ws::CSTLEditorFrame* Frame() const { return static_cast<ws::CSTLDoc*>(doc_)->EditorFrame(); }
  FakeOnlineView* online_ = nullptr;
};

TEST_F(StlFrameTest, OnlineStaysDisabledWithoutAnOnlineView) {
  ASSERT_TRUE(OpenWith("wE0.0\r\n"));
  // The application installs the online view; without it the command has nothing to show.
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kOnline).enabled);
  ws::SetStlOnlineViewFactory({});
  EXPECT_FALSE(app_->Router().Query(ws::cmd::kOnline).enabled);
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kEditor).checked);
  app_->Router().Execute(ws::cmd::kOnline);
  EXPECT_TRUE(Frame()->EditorActive());
  EXPECT_FALSE(Frame()->ShowOnline());
}

TEST_F(StlFrameTest, SwitchingSavesFirstAndMovesBarsScrollAndTitle) {
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "wE0.0\r\n";
  ws::CSTLEditor* ed = OpenWith(lines);
  ASSERT_NE(ed, nullptr);
  WithOnlineView();
  ws::CSTLEditorFrame* frame = Frame();
  frame->resize(400, 200);
  Pump();
  QWidget* shortcuts = app_->Frame()->StlShortcuts();
  EXPECT_TRUE(shortcuts->isVisible());
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kOnline).enabled);
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kViewShortcuts).enabled);
  // A change waits: Cancel on the save question keeps the editor.
  QTextCursor end(ed->document());
  end.movePosition(QTextCursor::End);
  ed->setTextCursor(end);
  QTest::keyClick(ed, Qt::Key_Return);
  QTest::keyClicks(ed, "nop");
  boxes_.texts.clear();
  boxes_.answers = {plat::IDCANCEL};
  app_->Router().Execute(ws::cmd::kOnline);
  EXPECT_TRUE(frame->EditorActive());
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "Save changes to Program  1 (V0)?");
  // Yes saves and switches, at the same relative place.
  ed->ScrollTo(50);
  ASSERT_EQ(ed->ScrollPos(), 50);
  const int expected = 50 * 1000 / ed->ScrollRange();
  boxes_.answers = {plat::IDYES};
  app_->Router().Execute(ws::cmd::kOnline);
  ASSERT_FALSE(frame->EditorActive());
  ASSERT_NE(online_, nullptr);
  EXPECT_EQ(doc_->View(), online_);
  EXPECT_EQ(static_cast<ws::CSTLDoc*>(doc_)->Editor(), nullptr);
  EXPECT_NE(OnDisk(), lines);
  EXPECT_EQ(OnDisk().substr(0, lines.size()), lines);
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_EQ(online_->pos, expected);
  // Editor and Online are a choice of two: radio items, the online one now holding.
  const platui::CmdUI editorItem = app_->Router().Query(ws::cmd::kEditor);
  const platui::CmdUI onlineItem = app_->Router().Query(ws::cmd::kOnline);
  EXPECT_TRUE(editorItem.radio && onlineItem.radio);
  EXPECT_FALSE(editorItem.checked);
  EXPECT_TRUE(onlineItem.checked);
  app_->Frame()->Actions().Update();
  QAction* onlineAction = app_->Frame()->Actions().Find(ws::cmd::kOnline);
  ASSERT_NE(onlineAction, nullptr);
  ASSERT_NE(onlineAction->actionGroup(), nullptr);
  EXPECT_TRUE(onlineAction->actionGroup()->isExclusive());
  EXPECT_TRUE(frame->OnlineBarForTesting()->isVisibleTo(frame));
  EXPECT_FALSE(shortcuts->isVisible());
  EXPECT_TRUE(app_->Frame()->StlShortcutsMarked());
  EXPECT_FALSE(app_->Router().Query(ws::cmd::kViewShortcuts).enabled);
  EXPECT_TRUE(app_->Router().Query(ws::cmd::kOnline).checked);
  EXPECT_FALSE(app_->Router().Query(ws::cmd::kEditor).checked);
  frame->UpdateTitle();
  const std::string online = "[ONLINE " + app_->Settings().GetCIConnection() + "]";
  EXPECT_EQ(frame->windowTitle().toStdString(), doc_->Title() + " - " + online);
  // Online again changes nothing.
  EXPECT_FALSE(frame->ShowOnline());
  // Back in the editor: the place, the bars and the title follow.
  online_->pos = 250;
  app_->Router().Execute(ws::cmd::kEditor);
  ASSERT_TRUE(frame->EditorActive());
  auto* again = static_cast<ws::CSTLDoc*>(doc_)->Editor();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(doc_->View(), again);
  EXPECT_EQ(again->ScrollPos(), again->ScrollRange() / 4);
  EXPECT_FALSE(frame->OnlineBarForTesting()->isVisibleTo(frame));
  EXPECT_TRUE(shortcuts->isVisible());
  EXPECT_FALSE(app_->Frame()->StlShortcutsMarked());
  frame->UpdateTitle();
  EXPECT_EQ(frame->windowTitle().toStdString(), doc_->Title());
  EXPECT_NE(again->LineTextForTesting(100).find("NOP"), std::string::npos) << again->LineTextForTesting(100);
  // Editor while the editor is active does nothing, not even ask.
  QTest::keyClicks(again, "x");
  boxes_.texts.clear();
  app_->Router().Execute(ws::cmd::kEditor);
  EXPECT_TRUE(boxes_.texts.empty());
  EXPECT_EQ(static_cast<ws::CSTLDoc*>(doc_)->Editor(), again);
}

TEST_F(StlFrameTest, ABarTheUserHidStaysHiddenAcrossTheSwitch) {
  ASSERT_TRUE(OpenWith("wE0.0\r\n"));
  WithOnlineView();
  QWidget* shortcuts = app_->Frame()->StlShortcuts();
  ASSERT_TRUE(shortcuts->isVisible());
  app_->Router().Execute(ws::cmd::kViewShortcuts);  // the user hides it: no mark
  EXPECT_FALSE(shortcuts->isVisible());
  EXPECT_FALSE(app_->Frame()->StlShortcutsMarked());
  ASSERT_TRUE(Frame()->ShowOnline());
  EXPECT_FALSE(app_->Frame()->StlShortcutsMarked());
  ASSERT_TRUE(Frame()->ShowEditor());
  EXPECT_FALSE(shortcuts->isVisible());
}

TEST_F(StlFrameTest, OnlineBarFieldsShowStepAndModeOnlyWithText) {
  ASSERT_TRUE(OpenWith("wE0.0\r\n"));
  ws::CSTLEditorFrame* frame = Frame();
  QToolBar* bar = frame->OnlineBarForTesting();
  auto band = [&](const char* id) { return bar->findChild<QLabel*>(id); };
  const char* ids[4] = {"34062", "59393", "59395", "59396"};
  for (const char* id : ids) ASSERT_NE(band(id), nullptr) << id;
  // A band is the bar's action that holds the field.
  auto shown = [&](const char* id) {
    for (QAction* a : bar->actions())
      if (bar->widgetForAction(a) == band(id)) return a->isVisible();
    return false;
  };
  EXPECT_TRUE(shown("34062"));
  EXPECT_TRUE(shown("59393"));
  EXPECT_FALSE(shown("59395"));
  EXPECT_FALSE(shown("59396"));
  frame->SetStepText("Step 3");
  frame->SetModeText("Stop");
  frame->SetStatusText("RUN");
  frame->SetErrorText("");
  EXPECT_TRUE(shown("59395"));
  EXPECT_TRUE(shown("59396"));
  EXPECT_EQ(band("59395")->text(), "Step 3");
  EXPECT_EQ(band("34062")->text(), "RUN");
  EXPECT_TRUE(band("34062")->font().bold());
  EXPECT_FALSE(band("59393")->font().bold());
  // The status field's longest text stands whole in the bold font, whatever the desktop's font.
  for (const char* text : {"<access error>", "<corrupted>", "Breakpoint"}) {
    frame->SetStatusText(text);
    EXPECT_LE(band("34062")->fontMetrics().horizontalAdvance(band("34062")->text()), band("34062")->contentsRect().width())
        << text;
  }
  frame->SetStepText("");
  EXPECT_FALSE(shown("59395"));
  EXPECT_TRUE(shown("59396"));
}

TEST(StlFrameModel, OnlineTitleOnceAndTheSameRelativePlace) {
  EXPECT_EQ(ws::StlOnlineTitle("Program  1 - Main", "[ONLINE %s]", "TCPIP 127.0.0.1"),
            "Program  1 - Main - [ONLINE TCPIP 127.0.0.1]");
  EXPECT_EQ(ws::StlOnlineTitle("P - [ONLINE COM1 9600]", "[ONLINE %s]", "TCPIP 127.0.0.1"), "P - [ONLINE COM1 9600]");
  struct Case {
    int pos, from, to, want;
  };
  const Case cases[] = {{50, 100, 1000, 500}, {0, 100, 1000, 0}, {7, 0, 1000, 0}, {250, 1000, 100, 25}, {300, 100, 10, 10}};
  for (const Case& c : cases) EXPECT_EQ(ws::MapScrollPosition(c.pos, c.from, c.to), c.want) << c.pos << "/" << c.from;
}

TEST_F(StlEditorTest, SoundWordsPlayWhenTheirLineIsLeft) {
  ws::CSTLEditor* ed = OpenWith("\r\n");
  ASSERT_NE(ed, nullptr);
  // The wave resources lie in the program folder.
  for (const char* w : {"253.wav", "252.wav"})
    std::filesystem::copy_file(std::string(ZVK_PROGRAM_DIR) + "/" + w, prog_ + "/" + w);
  struct Case {
    const char* line;
    const char* wave;  // or none
    int asterisks;
  };
  const Case cases[] = {{"\"Bingo", "253.wav", 0},
                        {"\"HURRA and bingo", "253.wav", 0},  // the first word of the list counts
                        {"\"hurra", "252.wav", 0},
                        {"\"alarm", nullptr, 1},
                        {"\"Notaus", nullptr, 1},
                        {"\"quiet", nullptr, 0}};
  for (const Case& c : cases) {
    plays_.clear();
    asterisks_ = 0;
    QTest::keyClicks(ed, c.line);
    QTest::keyClick(ed, Qt::Key_Return);
    if (c.wave) {
      ASSERT_EQ(plays_.size(), 1u) << c.line;
      EXPECT_EQ(plays_[0], prog_ + "/" + c.wave) << c.line;
    } else {
      EXPECT_TRUE(plays_.empty()) << c.line;
    }
    EXPECT_EQ(asterisks_, c.asterisks) << c.line;
  }
}

TEST_F(StlEditorTest, ContextMenuTakesTheCommandRoute) {
  ws::CSTLEditor* ed = OpenWith("wE0.0\r\n");
  ASSERT_NE(ed, nullptr);
  std::unique_ptr<QMenu> menu(ed->CreateContextMenu());
  std::vector<std::string> texts;
  QAction* insert = nullptr;
  std::map<std::string, bool> enabled;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    texts.push_back(a->text().toStdString());
    enabled[a->text().toStdString()] = a->isEnabled();
    if (a->data().toUInt() == ws::cmd::kInsertOperand) insert = a;
  }
  const std::vector<std::string> want = {"Insert Operand...", "Insert Module Call...", "Cut", "Copy", "Paste", "Delete",
                                         "Editor", "Online", "Compile", "Make", "Shortcuts", "Properties"};
  EXPECT_EQ(texts, want);
  EXPECT_TRUE(enabled["Insert Operand..."]);
  EXPECT_FALSE(enabled["Copy"]);  // nothing selected
  EXPECT_TRUE(enabled["Online"]);  // the application's online view
  EXPECT_TRUE(enabled["Editor"]);
  ASSERT_NE(insert, nullptr);
  ws::SetOperandPickerHookForTesting([](std::string& text) {
    text = "FW3";
    return true;
  });
  insert->trigger();
  EXPECT_NE(ed->toPlainText().indexOf(" FW3 "), -1) << ed->toPlainText().toStdString();
}

TEST_F(StlEditorTest, LeavingAChangedLineKeepsASelectionFurtherDown) {
  ws::CSTLEditor* ed = OpenWith("wE0.0\r\nuE0.1\r\ndsA0.0\r\n");
  ASSERT_NE(ed, nullptr);
  // A short line typed at the top grows when it is laid out again.
  ed->setTextCursor(QTextCursor(ed->document()->findBlockByNumber(0)));
  QTest::keyClicks(ed, "nop ");
  ASSERT_TRUE(ed->LineModified());
  // Selecting O0.0 on the last line leaves the changed line behind.
  const QTextBlock last = ed->document()->findBlockByNumber(2);
  const int at = last.text().indexOf("O0.0");
  ASSERT_GE(at, 0);
  QTextCursor sel(ed->document());
  sel.setPosition(last.position() + at);
  sel.setPosition(last.position() + at + 4, QTextCursor::KeepAnchor);
  ed->setTextCursor(sel);
  EXPECT_FALSE(ed->LineModified());
  EXPECT_NE(ed->LineTextForTesting(0), "nop IF  I0.0");  // laid out again
  EXPECT_EQ(Selected(ed), "O0.0");
  EXPECT_EQ(SelectedLine(ed), ed->document()->blockCount() - 1);
}

TEST_F(StlEditorTest, EnterOnTheLastLineKeepsItsNewLineWhenTheLineDeclaresAnOperand) {
  ws::CSTLEditor* ed = OpenWith("wE0.0\r\n");
  ASSERT_NE(ed, nullptr);
  std::vector<std::string> offered;
  ws::SetStlDeclareHookForTesting([&](editors::AllocTexts& t, editors::AllocField) {
    offered.push_back(t.display);
    if (t.display != "O1.6") return false;
    // A comment makes the line longer once the list gives it: the caret must not slide into it.
    t.symbol = "Lamp";
    t.comment = "signal lamp";
    return true;
  });
  ed->setFocus();
  QTest::keyClick(ed, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(ed, Qt::Key_Return);
  QTest::keyClicks(ed, "set o1.6");
  QTest::keyClick(ed, Qt::Key_Return);
  ASSERT_EQ(std::count(offered.begin(), offered.end(), "O1.6"), 1);
  // The declaration reloaded the text: the line Enter made is still there, with the caret on it.
  EXPECT_EQ(ed->document()->blockCount(), 3) << ed->toPlainText().toStdString();
  EXPECT_NE(ed->LineTextForTesting(1).find("SET"), std::string::npos) << ed->LineTextForTesting(1);
  EXPECT_NE(ed->LineTextForTesting(1).find("signal lamp"), std::string::npos) << ed->LineTextForTesting(1);
  EXPECT_EQ(ed->LineTextForTesting(2), "");
  EXPECT_EQ(ed->textCursor().blockNumber(), 2);
  EXPECT_EQ(ed->textCursor().positionInBlock(), 0);
  // Leaving the new line and saving ask for nothing again.
  QTest::keyClick(ed, Qt::Key_Up);
  QTest::keyClick(ed, Qt::Key_Up);
  EXPECT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  EXPECT_EQ(std::count(offered.begin(), offered.end(), "O1.6"), 1);
  // Typing goes on in the new line.
  QTest::keyClick(ed, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(ed, "nop");
  EXPECT_EQ(ed->LineTextForTesting(2), "nop");
}

TEST_F(StlEditorTest, ReplaceAllTakesEveryHitOfTheProgramOnceAndKeepsTheCaret) {
  ws::CSTLEditor* ed = OpenWith("wE0.0\r\nuE0.1\r\ndsA0.0\r\n");
  ASSERT_NE(ed, nullptr);
  ws::CMainFrame* frame = app_->Frame();
  ed->setFocus();
  // The caret on the last line, behind the last hit.
  QTest::keyClick(ed, Qt::Key_End, Qt::ControlModifier);
  frame->ShowFindReplace(false);
  ws::CFindReplaceDialog* dlg = frame->FindDialog();
  dlg->findChild<QLineEdit*>("1152")->setText("0.0");
  dlg->findChild<QLineEdit*>("1153")->setText("0.77");
  const int beeps = Beeps();
  dlg->Press(ws::FindAction::kReplaceAll);
  EXPECT_EQ(Beeps(), beeps);
  EXPECT_NE(ed->LineTextForTesting(0).find("I0.77"), std::string::npos) << ed->LineTextForTesting(0);
  EXPECT_NE(ed->LineTextForTesting(1).find("I0.1"), std::string::npos) << ed->LineTextForTesting(1);
  EXPECT_NE(ed->LineTextForTesting(2).find("O0.77"), std::string::npos) << ed->LineTextForTesting(2);
  EXPECT_EQ(ed->textCursor().blockNumber(), 2);
  EXPECT_EQ(ed->textCursor().positionInBlock(), static_cast<int>(ed->LineTextForTesting(2).size()));
  // Again from the top, with the caret in the middle line: each hit once, none twice.
  QTest::keyClick(ed, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(ed, Qt::Key_Down);
  dlg->findChild<QLineEdit*>("1152")->setText("0.7");
  dlg->findChild<QLineEdit*>("1153")->setText("0.70");
  dlg->Press(ws::FindAction::kReplaceAll);
  EXPECT_NE(ed->LineTextForTesting(0).find("I0.707"), std::string::npos) << ed->LineTextForTesting(0);
  EXPECT_NE(ed->LineTextForTesting(2).find("O0.707"), std::string::npos) << ed->LineTextForTesting(2);
  EXPECT_EQ(ed->textCursor().blockNumber(), 1);
  EXPECT_EQ(Beeps(), beeps);
  // Nothing to replace: one beep, and the caret stays.
  dlg->findChild<QLineEdit*>("1152")->setText("XYZ");
  dlg->Press(ws::FindAction::kReplaceAll);
  EXPECT_EQ(Beeps(), beeps + 1);
  EXPECT_EQ(ed->textCursor().blockNumber(), 1);
}

TEST_F(StlEditorTest, ARefreshWaitsWhileTheCaretLineIsBeingEdited) {
  ws::CSTLEditor* ed = OpenWith("wE0.0\r\nuE0.1\r\n");
  ASSERT_NE(ed, nullptr);
  QTextCursor end(ed->document());
  end.movePosition(QTextCursor::End);
  ed->setTextCursor(end);
  QTest::keyClick(ed, Qt::Key_Return);
  QTest::keyClicks(ed, "set o1");
  ASSERT_TRUE(ed->LineModified());
  editors::CAllocList* list = editors::GetAllocList(&core::GetProject());
  list->Add(editors::MakeAllocEntry("E0.1", "Start", "start button", list->Notation()));
  // Another editor changed the list: this one waits, so the typing is not lost.
  app_->UpdateEditorViews();
  EXPECT_TRUE(ed->RefreshPendingForTesting());
  EXPECT_EQ(ed->LineTextForTesting(2), "set o1");
  EXPECT_EQ(ed->LineTextForTesting(1).find("start button"), std::string::npos);
  // Leaving the line lays it out and runs the refresh: the new entry's comment shows.
  QTest::keyClick(ed, Qt::Key_Up);
  EXPECT_FALSE(ed->RefreshPendingForTesting());
  EXPECT_NE(ed->LineTextForTesting(1).find("start button"), std::string::npos) << ed->LineTextForTesting(1);
  EXPECT_NE(ed->LineTextForTesting(2).find("SET"), std::string::npos) << ed->LineTextForTesting(2);
}

TEST_F(StlEditorTest, TheProgramsSaveAsQuestionsStartAtTheModuleAndAskBeforeReplacing) {
  ASSERT_TRUE(OpenWith("wE0.0\r\n"));
  core::ModuleEntry* other = NewStl(0, 2, 1, "Other");
  ASSERT_NE(other, nullptr);
  app_->SetModuleDialogs(nullptr);  // the program's own questions
  std::map<QString, QVariant> answers;
  std::map<QString, QString> presets;
  // The New Program dialog in its Save As form: the presets read, the answers typed, OK.
  QTimer driver;
  driver.setInterval(10);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* d = QApplication::activeModalWidget();
    if (!d || d->objectName() != "370") return;
    auto* kind = platui::Control<QComboBox>(d, ws::kIdKind);
    auto* number = platui::Control<QLineEdit>(d, ws::kIdNumber);
    auto* version = platui::Control<QComboBox>(d, ws::kIdVersion);
    auto* comment = platui::Control<QLineEdit>(d, ws::kIdComment);
    presets["Title"] = d->windowTitle();
    presets["Kind"] = kind->currentText();
    presets["Number"] = number->text();
    // What the box shows: with no item chosen, its placeholder.
    presets["Version"] = version->currentIndex() < 0 ? version->placeholderText() : version->currentText();
    presets["Comment"] = comment->text();
    kind->setCurrentText(answers["Kind"].toString());
    number->setText(QString::number(answers["Number"].toInt()));
    // Version 0 is not offered: an answer of 0 leaves the combo as it is.
    if (answers["Version"].toInt() > 0) version->setCurrentText(QString::number(answers["Version"].toInt()));
    comment->setText(answers["Comment"].toString());
    // A question box of OK is answered from the script; the dialog stays open on No.
    platui::Control<QPushButton>(d, 1)->click();
    if (d->isVisible()) platui::Control<QPushButton>(d, 2)->click();
  });
  driver.start();
  answers = {{"Kind", "Program"}, {"Number", 2}, {"Version", 1}, {"Comment", "Copy"}};
  core::ModuleChoice c{0, 1, 0, "Main", module_};
  boxes_.texts.clear();
  boxes_.answers = {plat::IDNO};
  EXPECT_FALSE(app_->ModuleDialogs().AskSaveAs("Save Program As", c));
  EXPECT_EQ(presets["Title"], "Save Program As");
  EXPECT_EQ(presets["Kind"], "Program");
  EXPECT_EQ(presets["Number"], "1");
  EXPECT_EQ(presets["Version"], "0");
  EXPECT_EQ(presets["Comment"], "Main");
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "This program already exists.\nOverwrite the existing program?");
  boxes_.answers = {plat::IDYES};
  EXPECT_TRUE(app_->ModuleDialogs().AskSaveAs("Save Program As", c));
  EXPECT_EQ(c.overwrite, other);
  EXPECT_EQ(c.comment, "Copy");
  // The module's own numbers raise no question.
  c = core::ModuleChoice{0, 1, 0, "Main", module_};
  answers = {{"Kind", "Program"}, {"Number", 1}, {"Version", 0}, {"Comment", "Main"}};
  boxes_.texts.clear();
  EXPECT_TRUE(app_->ModuleDialogs().AskSaveAs("Save Program As", c));
  EXPECT_TRUE(boxes_.texts.empty());
  EXPECT_EQ(c.overwrite, module_);
  app_->SetModuleDialogs(&dialogs_);
}

}  // namespace
}  // namespace wstest

namespace wstest {
namespace {

// A file of prose: one message for the whole file (the file, the first line refused, how many of
// how many), not one per line; the editor shows what it holds, and nothing is written over it.
TEST_F(StlEditorTest, AFileOfProseIsSaidOnceWithTheFirstLineAndTheCount) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  core::CProject& p = core::GetProject();
  for (const std::size_t lines : {std::size_t{200}, std::size_t{120000}}) {
    SCOPED_TRACE(lines);
    core::ModuleEntry* m = NewStl(0, lines == 200 ? 1 : 2, 0, "Prose");
    ASSERT_NE(m, nullptr);
    const std::string source = p.GetModuleSourcePath(*m);
    std::string prose;
    for (std::size_t i = 0; i < lines; ++i) prose += "The pump runs while the tank is low\r\n";
    std::ofstream(source, std::ios::binary) << prose;
    boxes_.texts.clear();
    ws::CDocument* d = app_->OpenDocumentFile(m->fileName);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(boxes_.texts.size(), 1u);
    const std::string& box = boxes_.texts[0];
    EXPECT_EQ(box.find("'" + source + "'"), 0u) << box;
    EXPECT_NE(box.find("Invalid file format (Line 1)."), std::string::npos) << box;
    EXPECT_NE(box.find(std::to_string(lines) + " of " + std::to_string(lines) + " lines"), std::string::npos) << box;
    auto* ed = dynamic_cast<ws::CSTLEditor*>(d->View());
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->document()->blockCount(), static_cast<int>(lines));
    EXPECT_NE(ed->LineTextForTesting(0).find("The pump runs"), std::string::npos);
    // A save asks first; No leaves the file as it was and the change unsaved.
    ed->setTextCursor(QTextCursor(ed->document()));
    QTest::keyClicks(ed, "nop");
    QTest::keyClick(ed, Qt::Key_Return);
    boxes_.texts.clear();
    boxes_.answers = {plat::IDNO};
    app_->Router().Execute(ws::cmd::kSave);
    ASSERT_FALSE(boxes_.texts.empty());
    EXPECT_NE(boxes_.texts.back().find("Replace it with the program shown?"), std::string::npos) << boxes_.texts.back();
    EXPECT_EQ(ReadFile(source), prose);
    EXPECT_TRUE(d->IsModified());
    boxes_.answers = {plat::IDNO};
    ASSERT_TRUE(d->SaveModified());
    app_->CloseDocument(d);
    Pump();
  }
}

// Files refused one after another leave nothing behind for the next read: the untouched modules
// of the project open without a word, however often, with the allocation list open beside them.
TEST_F(StlEditorTest, RefusedFilesLeaveNoStateForTheNextRead) {
  std::filesystem::copy(std::string(ZVK_SAMPLES_DIR) + "/Demo", projects_ + "/Demo",
                        std::filesystem::copy_options::recursive);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ASSERT_NE(app_->OpenDocumentFile("AllocList"), nullptr);
  core::CProject& p = core::GetProject();
  // Hand-written programs, in the display notation and in prose.
  const char* handWritten[] = {"LOAD I0.0\r\nTO O0.0\r\n", "IF I0.1\r\nTHEN SET O0.1\r\n", "Start the pump\r\n"};
  std::vector<core::ModuleEntry*> bad;
  for (int i = 0; i < 3; ++i) {
    core::ModuleEntry* m = NewStl(0, 10 + i, 0, "Hand-written");
    ASSERT_NE(m, nullptr);
    std::ofstream(p.GetModuleSourcePath(*m), std::ios::binary) << handWritten[i];
    bad.push_back(m);
  }
  const std::vector<std::string> good = {"CZ0B05V1.awl", "CZ0P00V0.awl", "CZ0P01V0.awl"};
  std::map<std::string, std::string> first;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (core::ModuleEntry* m : bad) {
      boxes_.texts.clear();
      ws::CDocument* d = app_->OpenDocumentFile(m->fileName);
      ASSERT_NE(d, nullptr);
      ASSERT_EQ(boxes_.texts.size(), 1u);
      EXPECT_NE(boxes_.texts[0].find("(Line 1)."), std::string::npos) << boxes_.texts[0];
      // In the last round they stay open, and every editor is refreshed as a change of the
      // allocation list refreshes them: the refused ones are not said again.
      if (round < 2) app_->CloseDocument(d);
      Pump();
    }
    if (round == 2) {
      boxes_.texts.clear();
      app_->UpdateEditorViews();
      Pump();
      EXPECT_TRUE(boxes_.texts.empty()) << boxes_.texts.front();
    }
    for (const std::string& name : good) {
      boxes_.texts.clear();
      ws::CDocument* d = app_->OpenDocumentFile(name);
      ASSERT_NE(d, nullptr);
      EXPECT_TRUE(boxes_.texts.empty()) << name << ": " << boxes_.texts.front();
      auto* ed = dynamic_cast<ws::CSTLEditor*>(d->View());
      ASSERT_NE(ed, nullptr);
      const std::string shown = ed->toPlainText().toStdString();
      if (round == 0) first[name] = shown;
      EXPECT_EQ(shown, first[name]) << name << " shows the same each time";
      app_->UpdateEditorViews();
      Pump();
      EXPECT_TRUE(boxes_.texts.empty()) << name << ": " << boxes_.texts.front();
      app_->CloseDocument(d);
      Pump();
    }
  }
}

// Keys as the window system hands them over: to the main window, whose focus widget takes them
// after the shortcuts had their say.
// The main window active with the editor's focus, as when the user types into it.
QWindow* TypingWindow(ws::CMainFrame* frame, QWidget* editor) {
  frame->activateWindow();
  if (!QTest::qWaitForWindowActive(frame)) return nullptr;
  editor->setFocus();
  return frame->windowHandle();
}

void TypeInto(QWindow* win, const std::string& keys) {
  for (char ch : keys) {
    if (ch == '\n') QTest::keyClick(win, Qt::Key_Return);
    else QTest::keyClick(win, ch);
  }
}

// A file of prose and of lines read only in part. A few letters typed into one prose line and
// Ctrl+S (Yes to replacing a file not read whole) write every line not read back as it stood
// and the typed one with its letters, behind no mark; not one word of those lines is offered for
// the allocation list.
TEST_F(StlEditorTest, LinesNotReadGoBackAsTheyStoodAndOfferNoWord) {
  const std::vector<std::string> lines = {
      "The pump runs while the tank is low and the valve is open for ten seconds",  // prose
      "wE0.0",                  // a statement
      "uE0.1 and two words",    // read in part
      "   Indented prose",      // blanks before it
      "Tank\rlow",              // a CR alone inside it
      "dsA0.0",                 // a statement
  };
  std::string file;
  for (const std::string& l : lines) file += l + "\r\n";
  ws::CSTLEditor* ed = OpenWith(file);
  ASSERT_NE(ed, nullptr);
  int offered = 0;
  ws::SetStlDeclareHookForTesting([&offered](editors::AllocTexts&, editors::AllocField) {
    ++offered;
    return false;
  });
  EXPECT_EQ(ed->LineTextForTesting(0).find(" ????? The pump"), 0u) << ed->LineTextForTesting(0);
  QWindow* win = TypingWindow(app_->Frame(), ed);
  ASSERT_NE(win, nullptr);
  ed->setTextCursor(QTextCursor(ed->document()));
  QTest::keyClick(win, Qt::Key_End);
  TypeInto(win, " today");
  boxes_.texts.clear();
  boxes_.answers = {plat::IDYES};
  QTest::keyClick(win, Qt::Key_S, Qt::ControlModifier);
  Pump();
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_NE(boxes_.texts[0].find("Replace it with the program shown?"), std::string::npos) << boxes_.texts[0];
  EXPECT_EQ(offered, 0);
  std::string expected = lines[0] + " today\r\n";
  for (std::size_t i = 1; i < lines.size(); ++i) expected += lines[i] + "\r\n";
  EXPECT_EQ(OnDisk(), expected);
  EXPECT_FALSE(doc_->IsModified());
  // The typed line still shows as a line not read, and the next save keeps the file.
  EXPECT_EQ(ed->LineTextForTesting(0), " ????? " + lines[0] + " today");
  app_->Frame()->grab().save(QString(ZVK_ARTIFACT_DIR) + "/stl_unread_lines.png");
  // Taking the mark away makes the line statements: its words are offered then.
  QTest::keyClick(win, Qt::Key_Home);
  for (int i = 0; i < 7; ++i) QTest::keyClick(win, Qt::Key_Delete);
  QTest::keyClick(win, Qt::Key_Down);
  EXPECT_GT(offered, 0);
}

// Keys typed on while a line is re-formed and a box comes up. The box was modal, and the toolkit
// drops every key that reaches a window behind a modal box: lines typed in a run were lost. They
// now wait and go into the editor after the box, in order, with their shortcuts (Ctrl+A selects
// all); the box takes none of them.
TEST_F(StlEditorTest, KeysTypedWhileABoxComesUpGoToTheEditor) {
  ws::CSTLEditor* ed = OpenWith("\r\n");
  ASSERT_NE(ed, nullptr);
  // The real entry dialog and the real message box, until the test ends (its close asks).
  struct Scripted {
    Boxes& boxes;
    ~Scripted() {
      boxes.Install();
      ws::SetStlDeclareHookForTesting([](editors::AllocTexts&, editors::AllocField) { return false; });
    }
  } scripted{boxes_};
  ws::SetStlDeclareHookForTesting({});
  plat::SetMessageBoxHandler([this](std::string_view text, std::string_view caption, unsigned flags) {
    boxes_.texts.emplace_back(text);
    return platui::ShowMessageBox(text, caption, flags);
  });
  QWindow* win = TypingWindow(app_->Frame(), ed);
  ASSERT_NE(win, nullptr);
  struct Case {
    const char* what;
    const char* line;   // opens the box when Return re-forms it
    const char* box;    // the box's name or class
  };
  const Case cases[] = {{"the entry of a new operand", "set o0.1", "310"},
                        {"an unknown instruction", "abcdefghijk", "QMessageBox"}};
  int firstLine = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TypeInto(win, c.line);
    std::string boxSeen, boxText;
    QTimer::singleShot(0, [&] {
      QWidget* box = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->objectName() == c.box || w->inherits(c.box))) box = w;
      if (!box) return;
      boxSeen = c.box;
      // Typed on, to the window the user was typing in, as the box comes up.
      TypeInto(win, "nop\nnop");
      QTest::keyClick(win, Qt::Key_A, Qt::ControlModifier);
      if (auto* symbol = box->findChild<QLineEdit*>("1037")) boxText = symbol->text().toStdString();
      QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::keyClick(win, Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([] { return !platui::TypeAheadPendingForTesting(); }));
    EXPECT_EQ(boxSeen, c.box);
    EXPECT_EQ(boxText, "");
    ASSERT_EQ(ed->document()->blockCount(), firstLine + 3) << ed->toPlainText().toStdString();
    EXPECT_EQ(ed->LineTextForTesting(firstLine + 1).find_first_not_of(' '), 22u) << "re-formed by its Return";
    EXPECT_NE(ed->LineTextForTesting(firstLine + 1).find("NOP"), std::string::npos);
    EXPECT_EQ(ed->LineTextForTesting(firstLine + 2), "nop");
    const QTextCursor all = ed->textCursor();
    EXPECT_EQ(all.selectionStart(), 0);
    EXPECT_EQ(all.selectionEnd(), ed->document()->characterCount() - 1);
    // On from the end for the next case.
    QTest::keyClick(win, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(win, Qt::Key_Return);
    firstLine += 3;
  }
  // The entry was cancelled, the unknown line kept as typed, and nothing is held any more.
  EXPECT_EQ(ed->LineTextForTesting(3), "abcdefghijk");
  EXPECT_FALSE(platui::TypeAheadPendingForTesting());
  // A line feed, as input tools send for a new line, ends the line as Return does.
  TypeInto(win, "nop");
  QTest::sendKeyEvent(QTest::Click, win, Qt::Key_unknown, QStringLiteral("\n"), Qt::NoModifier);
  TypeInto(win, "nop");
  ASSERT_EQ(ed->document()->blockCount(), 8);
  EXPECT_NE(ed->LineTextForTesting(6).find("NOP"), std::string::npos) << ed->LineTextForTesting(6);
  EXPECT_EQ(ed->LineTextForTesting(7), "nop");
  // Ctrl+S straight after a key that made the program modified saves, before any idle update of
  // the commands came.
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kSave));
  app_->Frame()->Actions().Update();
  TypeInto(win, " ");
  QTest::keyClick(win, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_EQ(OnDisk(), "sA0.1\r\na\r\na\r\n?abcdefghijk\r\na\r\na\r\na\r\na\r\n");
}

}  // namespace
}  // namespace wstest
