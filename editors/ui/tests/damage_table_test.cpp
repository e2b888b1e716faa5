// The damage table of the editors' files: the statement list, the allocation list (C.BEL and its
// CSV copy) and the strings file, each under every damage, driven through the windows' own roads
// (open, edit, save, close, reopen). Each row checks that the file and the reason are said at
// most once per step, that no byte that was there is lost without a word, that a change that
// could not be written is said and stays unsaved, and that after the damage is taken back the
// next save works and a reopen shows the change.
#include <QTest>
#include <QTextBlock>

#include <deque>
#include <optional>

#include "editors/project_glue.h"
#include "editorsui/alloc_view.h"
#include "editorsui/stl_editor.h"
#include "editorsui/strings_editor.h"
#include "file_damage.h"
#include "fixture.h"
#include "wsframe/document.h"
#include "wsframe/ids.h"
#include "wsframe/message_window.h"
#include "make/make.h"

namespace wstest {
namespace {

using zvktest::Damage;

// Boxes as the user meets them: statements (OK only) and questions, each answered by the test.
class DamageRowTest : public WorkspaceTest, public ::testing::WithParamInterface<Damage> {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    plat::SetMessageBoxHandler([this](std::string_view text, std::string_view, unsigned flags) {
      const bool question = (flags & 0xF) != plat::MB_OK;
      (question ? asked_ : said_).emplace_back(text);
      if (!question) return static_cast<int>(plat::IDOK);
      if (std::string_view(text).find("Replace it with") != std::string_view::npos) return replace_;
      // "Save changes to ...?": the change is let go only where a row says so.
      return closeAnswer_;
    });
    ws::CAllocView::SetEntryDialogForTesting([this](QWidget*, editors::AllocTexts& t, int, const ws::CAllocEntryDlg::Check& check) {
      if (entries_.empty()) return false;
      t = entries_.front();
      entries_.pop_front();
      return check(t).ok();
    });
  }
  void TearDown() override {
    closeAnswer_ = plat::IDNO;
    WorkspaceTest::TearDown();
    ws::CAllocView::SetEntryDialogForTesting({});
  }
  // A new step: what the user is told from now on.
  void Step() {
    said_.clear();
    asked_.clear();
  }
  std::vector<std::string> SaidNaming(const std::string& file) const { return zvktest::BoxesNaming(said_, file); }
  std::vector<std::string> AskedNaming(const std::string& file) const { return zvktest::BoxesNaming(asked_, file); }
  // Every box of the row so far, for the check that nothing is lost without a word.
  void Keep() {
    allSaid_.insert(allSaid_.end(), said_.begin(), said_.end());
    allAsked_.insert(allAsked_.end(), asked_.begin(), asked_.end());
  }
  // The document holds a change its file does not, and its window shows the mark.
  static bool EndsModified(ws::CDocument* d) {
    if (!d || !d->Frame()) return false;
    d->Frame()->UpdateTitle();
    const bool marked = d->Frame()->windowTitle().endsWith(QLatin1Char('*'));
    EXPECT_EQ(marked, d->IsModified());
    return marked;
  }
  // Said once when the reader cannot have taken it whole (an empty file is whole: nothing in it).
  static bool ReaderMustSay(Damage d) { return zvktest::SpoilsBytes(d) && d != Damage::kEmpty; }
  // The file's bytes are good but it cannot be written.
  static bool RefusesWrite(Damage d) {
    return d == Damage::kMode444 || d == Damage::kReadOnlyFolder || d == Damage::kFullDisk;
  }

  std::vector<std::string> said_, asked_, allSaid_, allAsked_;
  int replace_ = plat::IDNO;
  int closeAnswer_ = plat::IDNO;
  std::deque<editors::AllocTexts> entries_;
};

// ---- statement list ----

class StlDamage : public DamageRowTest {
 protected:
  // Four statements; cut in half the file ends inside a line.
  static constexpr const char* kProgram = "lE0.0\r\nqA0.0\r\nlE0.1\r\nqA0.1\r\n";
  static constexpr const char* kOlderCopy = "lE0.0\r\nqA0.7\r\n";
  ws::CDocument* OpenModule() {
    ws::CDocument* d = app_->OpenDocumentFile(module_->fileName);
    Pump();
    return d;
  }
  static ws::CSTLEditor* Editor(ws::CDocument* d) { return d ? dynamic_cast<ws::CSTLEditor*>(d->View()) : nullptr; }
  // A new first line, typed as a user types it.
  static void TypeNop(ws::CSTLEditor* ed) {
    ed->setFocus();
    ed->setTextCursor(QTextCursor(ed->document()));
    QTest::keyClicks(ed, "nop");
    QTest::keyClick(ed, Qt::Key_Return);
  }
  // The program "Main" of the open project "Demo".
  void NewProgram() {
    MakeProject("Demo");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(app_->OpenProject("Demo"));
    module_ = NewStl(0, 1, 0, "Main");
    ASSERT_NE(module_, nullptr);
  }
  core::ModuleEntry* module_ = nullptr;
};

TEST_P(StlDamage, Row) {
  ASSERT_NO_FATAL_FAILURE(NewProgram());
  const std::string source = core::GetProject().GetModuleSourcePath(*module_);
  const std::string bak = core::ReplaceExtension(source, ".BAK");
  zvktest::WriteBytes(source, kProgram);
  zvktest::WriteBytes(bak, kOlderCopy);

  zvktest::FileDamage d(GetParam(), source);
  if (!d.Why().empty()) GTEST_SKIP() << d.Why();
  Step();
  ws::CDocument* doc = OpenModule();
  EXPECT_LE(SaidNaming(source).size(), 1u);
  if (ReaderMustSay(GetParam())) {
    ASSERT_EQ(SaidNaming(source).size(), 1u) << "the damage is said when the file is opened";
  } else {
    EXPECT_TRUE(SaidNaming(source).empty()) << said_.front();
  }
  Keep();
  if (GetParam() == Damage::kMode000) {
    EXPECT_EQ(doc, nullptr) << "no window of an empty program for a file that cannot be read";
    EXPECT_NE(said_.front().find(std::strerror(EACCES)), std::string::npos) << said_.front();
  } else {
    ASSERT_NE(doc, nullptr);
    ws::CSTLEditor* ed = Editor(doc);
    ASSERT_NE(ed, nullptr);
    Step();
    TypeNop(ed);
    replace_ = plat::IDNO;
    app_->Router().Execute(ws::cmd::kSave);
    Pump();
    EXPECT_LE(SaidNaming(source).size(), 1u);
    if (ReaderMustSay(GetParam())) {
      EXPECT_EQ(AskedNaming(source).size(), 1u) << "a file not read whole is replaced only after asking";
      EXPECT_TRUE(EndsModified(doc)) << "No leaves the change unsaved";
    } else if (RefusesWrite(GetParam())) {
      ASSERT_EQ(SaidNaming(source).size(), 1u) << "the failed write is said";
      EXPECT_NE(said_.back().find("could not be written"), std::string::npos) << said_.back();
      EXPECT_TRUE(EndsModified(doc));
    } else {
      EXPECT_FALSE(EndsModified(doc));
    }
    if (EndsModified(doc)) {
      EXPECT_EQ(zvktest::ReadBytes(bak), kOlderCopy) << "a save that did not happen leaves the .BAK";
    }
    Keep();
  }

  d.Undo();
  EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, allSaid_, allAsked_));
  Step();
  if (!doc) {
    doc = OpenModule();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(said_.empty()) << said_.front();
    TypeNop(Editor(doc));
  }
  TypeNop(Editor(doc));
  const std::string beforeSave = zvktest::ReadBytes(source);
  replace_ = plat::IDYES;
  app_->Router().Execute(ws::cmd::kSave);
  Pump();
  EXPECT_FALSE(EndsModified(doc)) << "the next good save works";
  EXPECT_TRUE(SaidNaming(source).empty()) << said_.front();
  if (ReaderMustSay(GetParam()) && GetParam() != Damage::kMode000) {
    EXPECT_EQ(zvktest::ReadBytes(bak), kOlderCopy) << "a file not read whole does not take the place of the last good copy";
  } else {
    EXPECT_EQ(zvktest::ReadBytes(bak), beforeSave) << "the .BAK holds the program as it was before the save";
  }
  Keep();
  // A file not read whole was replaced after the question: its bytes are in the copy it named.
  if (ReaderMustSay(GetParam()) && GetParam() != Damage::kMode000) {
    EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, allSaid_, allAsked_));
  }
  const std::string shown = Editor(doc)->toPlainText().trimmed().toStdString();
  doc->Frame()->close();
  Pump();
  Step();
  doc = OpenModule();
  ASSERT_NE(doc, nullptr);
  if (GetParam() == Damage::kGarbage) {
    // Lines that were not read went back as they stood, so they are still not read, and said.
    ASSERT_EQ(SaidNaming(source).size(), 1u) << "what was not read is said again";
    EXPECT_NE(said_.front().find("cannot be read"), std::string::npos) << said_.front();
  } else {
    EXPECT_TRUE(SaidNaming(source).empty()) << "what was saved reads back whole: " << said_.front();
  }
  EXPECT_EQ(Editor(doc)->toPlainText().trimmed().toStdString(), shown);
  EXPECT_EQ(Editor(doc)->toPlainText().count(QStringLiteral("NOP")), 2);
}

INSTANTIATE_TEST_SUITE_P(DamageTable, StlDamage, ::testing::ValuesIn(zvktest::kAllDamages), zvktest::DamageRowName);

// The make saves the open programs first: No to replacing a program not read whole keeps the
// file, and the make says so (the file kept, and that it stopped) instead of stopping without a
// line.
class MakeAfterNo : public StlDamage {};

TEST_F(MakeAfterNo, SaysWhatWasKeptAndThatItStopped) {
  ASSERT_NO_FATAL_FAILURE(NewProgram());
  const std::string source = core::GetProject().GetModuleSourcePath(*module_);
  zvktest::WriteBytes(source, "lE0.0\r\nqA0.0\r\nlE0");
  ws::CDocument* doc = OpenModule();
  ASSERT_NE(doc, nullptr);
  TypeNop(Editor(doc));
  Step();
  replace_ = plat::IDNO;
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProjectMake));
  ASSERT_TRUE(PumpUntil([] { return make::IsMakeRunning() == 0; }, 60000));
  Pump();
  const std::string text = ws::GetMessageWindowBarForTesting()->Log().Text();
  EXPECT_EQ(AskedNaming(source).size(), 1u) << testing::PrintToString(asked_);
  EXPECT_EQ(text, "ERROR: " + source + " was not read whole and is kept as it is; its changes are not saved\n"
                  "ERROR: The make stopped\n")
      << text;
  EXPECT_EQ(zvktest::ReadBytes(source), "lE0.0\r\nqA0.0\r\nlE0");
  EXPECT_TRUE(EndsModified(doc));
}

// ---- strings file ----

class StringsDamage : public DamageRowTest {
 protected:
  static constexpr const char* kStrings = "Start\r\nStop\r\nAlarm\r\nPump on\r\nPump off\r\nDoor open\r\n";
  ws::CStringsDoc* OpenStrings() {
    app_->Router().Execute(ws::cmd::kViewStrings);
    Pump();
    auto docs = app_->Documents(ws::kTplStrings);
    return docs.empty() ? nullptr : dynamic_cast<ws::CStringsDoc*>(docs.front());
  }
  static ws::CStringsEditor* View(ws::CStringsDoc* d) { return dynamic_cast<ws::CStringsEditor*>(d->View()); }
  static void Type(ws::CStringsDoc* d, int row, const char* text) {
    View(d)->item(row, 1)->setText(QString::fromLatin1(text));  // not text: a literal of the test
  }
};

TEST_P(StringsDamage, Row) {
  MakeProject("Demo");
  const std::string pf = ProjectFile("Demo");
  plat::WriteProfileString(pf, "QXW2_DRV_STRINGS", "FILE", "Texts");
  plat::WriteProfileString(pf, "QXW2_DRV_STRINGS", "COUNT", "8");
  const std::string file = projects_ + "/Demo/Texts.txt";
  zvktest::WriteBytes(file, kStrings);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));

  zvktest::FileDamage d(GetParam(), file);
  if (!d.Why().empty()) GTEST_SKIP() << d.Why();
  Step();
  ws::CStringsDoc* doc = OpenStrings();
  EXPECT_LE(SaidNaming(file).size(), 1u);
  if (ReaderMustSay(GetParam())) {
    ASSERT_EQ(SaidNaming(file).size(), 1u) << "the damage is said when the window opens";
  } else {
    EXPECT_TRUE(SaidNaming(file).empty()) << said_.front();
  }
  Keep();
  if (GetParam() == Damage::kMode000) {
    EXPECT_EQ(doc, nullptr) << "no window of empty rows for a file that cannot be read";
    EXPECT_NE(said_.front().find(std::strerror(EACCES)), std::string::npos) << said_.front();
  } else {
    ASSERT_NE(doc, nullptr);
    Step();
    Type(doc, 6, "Valve");
    replace_ = plat::IDNO;
    app_->Router().Execute(ws::cmd::kSave);
    Pump();
    EXPECT_LE(SaidNaming(file).size(), 1u);
    if (ReaderMustSay(GetParam())) {
      EXPECT_EQ(AskedNaming(file).size(), 1u) << "a file not read whole is replaced only after asking";
      EXPECT_TRUE(EndsModified(doc));
    } else if (RefusesWrite(GetParam())) {
      ASSERT_EQ(SaidNaming(file).size(), 1u) << "the failed write is said";
      EXPECT_NE(said_.back().find("could not be written"), std::string::npos) << said_.back();
      EXPECT_TRUE(EndsModified(doc));
    } else {
      EXPECT_FALSE(EndsModified(doc));
    }
    Keep();
  }

  d.Undo();
  EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, allSaid_, allAsked_));
  Step();
  if (!doc) {
    doc = OpenStrings();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(said_.empty()) << said_.front();
    Type(doc, 6, "Valve");
  }
  Type(doc, 7, "Heater");
  replace_ = plat::IDYES;
  app_->Router().Execute(ws::cmd::kSave);
  Pump();
  EXPECT_FALSE(EndsModified(doc)) << "the next good save works";
  EXPECT_TRUE(SaidNaming(file).empty()) << said_.front();
  Keep();
  // A file not read whole was replaced after the question: its bytes are in the copy it named.
  if (ReaderMustSay(GetParam()) && GetParam() != Damage::kMode000) {
    EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, allSaid_, allAsked_));
  }
  doc->Frame()->close();
  Pump();
  Step();
  doc = OpenStrings();
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(SaidNaming(file).empty()) << "what was saved reads back whole: " << said_.front();
  EXPECT_EQ(doc->Model().Row(6), "Valve");
  EXPECT_EQ(doc->Model().Row(7), "Heater");
}

INSTANTIATE_TEST_SUITE_P(DamageTable, StringsDamage, ::testing::ValuesIn(zvktest::kAllDamages), zvktest::DamageRowName);

// ---- allocation list: C.BEL, and its CSV copy ----

class AllocDamage : public DamageRowTest {
 protected:
  static std::string Record(const std::string& op, const std::string& sym) {
    editors::AllocEntry e;
    e.operand = op;
    e.symbol = sym;
    return editors::AllocRecord(e);
  }
  ws::CAllocView* OpenList() {
    ws::CDocument* d = app_->OpenDocumentFile("AllocList");
    Pump();
    return d ? dynamic_cast<ws::CAllocView*>(d->View()) : nullptr;
  }
  ws::CDocument* ListDoc() {
    auto docs = app_->Documents(ws::kTplAlloc);
    return docs.empty() ? nullptr : docs.front();
  }
  static std::vector<std::string> Symbols(ws::CAllocView* v) {
    std::vector<std::string> out;
    for (int r = 0; r < v->rowCount(); ++r) out.push_back(v->item(r, 1)->text().toStdString());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Three entries, so that a cut file ends inside a record.
  const std::string bel_ = Record("E0.0", "Start") + Record("A0.0", "Lamp") + Record("M1.0", "Busy");
};

// The list itself under every damage: said at the project's open, replaced only after asking,
// a refused write said and the change kept unsaved (the window's "*").
TEST_P(AllocDamage, CBel) {
  MakeProject("Demo");
  const std::string file = projects_ + "/Demo/C.BEL";
  zvktest::WriteBytes(file, bel_);
  ASSERT_TRUE(Start());
  // The list is read when the project opens; a folder that takes no write is one the project
  // was opened in before (opening writes the project's lock).
  std::optional<zvktest::FileDamage> damage;
  if (!RefusesWrite(GetParam())) damage.emplace(GetParam(), file);
  Step();
  ASSERT_TRUE(app_->OpenProject("Demo"));
  Pump();
  if (!damage) damage.emplace(GetParam(), file);
  zvktest::FileDamage& d = *damage;
  if (!d.Why().empty()) GTEST_SKIP() << d.Why();
  EXPECT_LE(SaidNaming(file).size(), 1u);
  if (ReaderMustSay(GetParam())) {
    ASSERT_EQ(SaidNaming(file).size(), 1u) << "the damage is said when the project opens";
  } else {
    EXPECT_TRUE(SaidNaming(file).empty()) << said_.front();
  }
  Keep();
  ws::CAllocView* v = OpenList();
  ASSERT_NE(v, nullptr);
  // What is shown are entries: no record that is no entry stands as a row.
  const editors::CAllocList& list = v->Model().List();
  EXPECT_EQ(static_cast<std::size_t>(v->rowCount()), list.GetCount() - list.InvalidCount());
  for (int r = 0; r < v->rowCount(); ++r)
    EXPECT_TRUE(v->Model().RowEntry(static_cast<std::size_t>(r))->valid) << r;

  Step();
  entries_ = {{"O0.5", "Horn", "added"}};
  replace_ = plat::IDNO;
  v->OnCommand(ws::cmd::kInsertOperand);
  Pump();
  EXPECT_LE(SaidNaming(file).size(), 1u);
  if (ReaderMustSay(GetParam())) {
    EXPECT_EQ(AskedNaming(file).size(), 1u) << "a list not read whole is replaced only after asking";
    EXPECT_TRUE(EndsModified(ListDoc()));
  } else if (RefusesWrite(GetParam())) {
    ASSERT_EQ(SaidNaming(file).size(), 1u) << "the failed write is said";
    EXPECT_NE(said_.back().find("could not be written"), std::string::npos) << said_.back();
    EXPECT_TRUE(EndsModified(ListDoc()));
  } else {
    EXPECT_FALSE(EndsModified(ListDoc()));
  }
  Keep();

  d.Undo();
  EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, allSaid_, allAsked_));
  Step();
  replace_ = plat::IDYES;
  entries_ = {{"O0.6", "Siren", "added after"}};
  v->OnCommand(ws::cmd::kInsertOperand);
  Pump();
  EXPECT_FALSE(EndsModified(ListDoc())) << "the next good save works";
  EXPECT_TRUE(SaidNaming(file).empty()) << said_.front();
  Keep();
  // A file not read whole was replaced after the question: its bytes are in the copy it named.
  if (ReaderMustSay(GetParam()) && GetParam() != Damage::kMode000) {
    EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, allSaid_, allAsked_));
  }
  const std::vector<std::string> shown = Symbols(v);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Siren"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Horn"), shown.end());
  ASSERT_TRUE(app_->CloseProject());
  Step();
  ASSERT_TRUE(app_->OpenProject("Demo"));
  v = OpenList();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Symbols(v), shown);
}

// The CSV copy under every damage: it is the tools' copy, written again from the list, and the
// list and its copy are one save: a copy that cannot be replaced leaves the list unsaved too
// (the pair never disagrees), and the failed write is said with the file.
TEST_P(AllocDamage, CsvCopy) {
  MakeProject("Demo");
  const std::string bel = projects_ + "/Demo/C.BEL";
  const std::string csv = projects_ + "/Demo/AllocList.CSV";
  zvktest::WriteBytes(bel, bel_);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  ws::CAllocView* v = OpenList();
  ASSERT_NE(v, nullptr);
  {
    // The copy as the program writes it.
    editors::CAllocList& list = v->Model().List();
    ASSERT_EQ(list.ExportCsvTo(list.GetCsvFileName()), 1);
  }
  zvktest::FileDamage d(GetParam(), csv);
  if (!d.Why().empty()) GTEST_SKIP() << d.Why();
  // The copy is the list's, made again from it: its old bytes are no work of the user's, unless
  // the list cannot be written either (then its old copy stays as it was).
  Step();
  entries_ = {{"O0.5", "Horn", "added"}};
  v->OnCommand(ws::cmd::kInsertOperand);
  Pump();
  EXPECT_LE(SaidNaming(csv).size(), 1u);
  const bool listRefused = GetParam() == Damage::kReadOnlyFolder || GetParam() == Damage::kFullDisk;
  const bool csvRefused = listRefused || GetParam() == Damage::kMode444 || GetParam() == Damage::kMode000;
  if (csvRefused) {
    EXPECT_TRUE(EndsModified(ListDoc()));
    EXPECT_EQ(zvktest::ReadBytes(bel), bel_);
  } else {
    EXPECT_FALSE(EndsModified(ListDoc())) << "C.BEL holds the change: it is no unsaved change";
    EXPECT_NE(zvktest::ReadBytes(bel).find("Horn"), std::string::npos);
    for (const std::string& s : said_) EXPECT_EQ(s.find("not saved"), std::string::npos) << s;
  }
  if (csvRefused) {
    const std::string named = listRefused ? bel : csv;
    ASSERT_EQ(zvktest::BoxesNaming(said_, named).size(), 1u) << "the failed write is said";
  }
  d.Undo();
  if (csvRefused) {
    EXPECT_EQ(zvktest::ReadBytes(csv), d.There()) << "a copy that could not be written is left as it was";
    EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, said_));
  }
  Step();
  entries_ = {{"O0.6", "Siren", "added after"}};
  v->OnCommand(ws::cmd::kInsertOperand);
  Pump();
  EXPECT_FALSE(EndsModified(ListDoc()));
  EXPECT_TRUE(said_.empty()) << said_.front();
  const std::string copy = zvktest::ReadBytes(csv);
  EXPECT_NE(copy.find("Horn;O0.05;BIT;added"), std::string::npos) << copy;
  EXPECT_NE(copy.find("Siren;O0.06;BIT;added after"), std::string::npos) << copy;
}

INSTANTIATE_TEST_SUITE_P(DamageTable, AllocDamage, ::testing::ValuesIn(zvktest::kAllDamages), zvktest::DamageRowName);

}  // namespace
}  // namespace wstest
