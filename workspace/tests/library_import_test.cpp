// The Import Module from Library dialog: its model over temporary library and runtime folders
// (forms, descriptions by stem, the order of the imports and their end), and the window driven
// through Program > Import with the export back into the library compared byte for byte.
#include "file_damage.h"
#include "fixture.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "backend/object.h"
#include "core/util.h"
#include "export_dialog_model.h"
#include "import_dialog.h"
#include "import_dialog_model.h"
#include "wsframe/ids.h"
#include "platui/filedialog.h"
#include "platui/widgets.h"

namespace {

using namespace wstest;
namespace fs = std::filesystem;

void Put(const std::string& path, const std::string& data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

std::string ObjectBytes() {
  backend::ModuleObject m;
  m.code = {1, 2, 3};
  const auto b = backend::SerializeObject(m);
  return std::string(b.begin(), b.end());
}

std::vector<std::string> Names(const ws::ModuleImportModel& m) {
  std::vector<std::string> v;
  for (const auto& it : m.Items()) v.push_back(it.fileName);
  std::sort(v.begin(), v.end());
  return v;
}

// The field emptied and the text (UTF-8) typed into it key by key, as the keyboard sends it.
void TypeInto(QLineEdit* field, const std::string& text) {
  field->setFocus();
  field->selectAll();
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(field, &del);
  for (QChar ch : QString::fromUtf8(text)) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(field, &press);
  }
}

class ImportModelTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    ws::ModuleImportModel::ForgetRemembered();
    ws::ModuleExportModel::ForgetRemembered();
    lib_ = projects_ + "/LIB";
    runtime_ = prog_ + "/RUNTIME.QXW2";
  }
  void TearDown() override {
    ws::ModuleImportModel::ForgetRemembered();
    ws::ModuleExportModel::ForgetRemembered();
    WorkspaceTest::TearDown();
  }
  ws::ImportContext Ctx(const std::string& word = "GB") {
    ws::ImportContext c;
    c.libraryFolder = lib_;
    c.runtimeFolder = runtime_;
    c.word = word;
    c.moduleInfo = [](const std::string& p, std::string& info) { return core::GetModuleFileInfo(p, info); };
    c.import = [this](const std::string& path, int language) -> core::ModuleEntry* {
      imported.push_back(fs::path(path).filename().string() + ":" + std::to_string(language));
      return imported.size() == failAt ? nullptr : &entry;
    };
    return c;
  }
  std::string lib_, runtime_;
  std::vector<std::string> imported;
  std::size_t failAt = 0;  // the import that yields no module (1-based), 0 none
  core::ModuleEntry entry;
};

// A library object that is there and cannot be read is listed, its information saying why: it is
// not taken for one that is missing.
TEST_F(ImportModelTest, AnObjectThatCannotBeReadIsListedWithWhy) {
  Put(runtime_ + "/good.obj", ObjectBytes());
  Put(runtime_ + "/locked.obj", ObjectBytes());
  Put(runtime_ + "/bad.obj", "not a module object");
  zvktest::FileDamage d(zvktest::Damage::kMode000, runtime_ + "/locked.obj");
  ws::ModuleImportModel m(Ctx());
  m.SetLanguage(0);
  EXPECT_EQ(Names(m), (std::vector<std::string>{"good.obj", "locked.obj"}));
  m.SetSelection({1});
  EXPECT_NE(m.Information().find("CANNOT BE READ: Permission denied"), std::string::npos) << m.Information();
}

TEST_F(ImportModelTest, EachFormListsItsFilesWithTheirDescriptions) {
  Put(lib_ + "/Scale.awl", "x");
  Put(lib_ + "/Scale.MFU", "[MODULE]\r\nINFO_GB=Scale it\r\n");
  Put(lib_ + "/Two.v2.awl", "x");
  Put(lib_ + "/Two.MFU", "[MODULE]\r\nINFO_GB=Two\r\nINFO_D=Zwei\r\n");
  Put(lib_ + "/Bare.awl", "x");
  Put(lib_ + "/Net.kop", "x");
  Put(lib_ + "/note.txt", "x");
  fs::create_directories(lib_ + "/folder.awl");
  Put(runtime_ + "/good.obj", ObjectBytes());
  Put(runtime_ + "/bad.obj", "not a module object");
  Put(runtime_ + "/empty.obj", "");
  struct Case {
    int language;
    std::vector<std::string> files;
  } cases[] = {{1, {"Bare.awl", "Scale.awl", "Two.v2.awl"}}, {2, {"Net.kop"}}, {0, {"good.obj"}}};
  ws::ModuleImportModel m(Ctx("D"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    m.SetLanguage(c.language);
    EXPECT_EQ(m.Folder(), (c.language ? lib_ : runtime_) + "/");
    EXPECT_EQ(Names(m), c.files);
    ASSERT_EQ(m.Selection(), std::vector<int>{0});  // the first item is selected
  }
  EXPECT_EQ(m.Information().rfind("Language: \tSTL (compiled)", 0), 0u) << m.Information();
  m.SetLanguage(1);
  auto row = [&](const std::string& name) {
    for (std::size_t i = 0; i < m.Items().size(); ++i)
      if (m.Items()[i].fileName == name) return static_cast<int>(i);
    return -1;
  };
  struct Info {
    const char* file;
    const char* text;
  } infos[] = {{"Scale.awl", "Scale it"}, {"Two.v2.awl", "Zwei"}, {"Bare.awl", ""}};
  for (const Info& i : infos) {
    m.SetSelection({row(i.file)});
    EXPECT_EQ(m.Information(), i.text) << i.file;
  }
  m.SetSelection({});
  EXPECT_EQ(m.Information(), "");
}

TEST_F(ImportModelTest, OkImportsTheSelectionInListOrderUntilOneYieldsNothing) {
  for (const char* f : {"a.awl", "b.awl", "c.awl"}) Put(lib_ + "/" + f, "x");
  ws::ModuleImportModel m(Ctx());
  m.SetLanguage(1);
  m.SetSelection({});
  EXPECT_EQ(m.Accept(), ws::ModuleImportModel::Outcome::kStay);
  EXPECT_EQ(boxes_.texts.back(), "Please do select something!");
  EXPECT_TRUE(imported.empty());
  m.SetSelection({2, 0, 1});
  EXPECT_EQ(m.Accept(), ws::ModuleImportModel::Outcome::kOk);
  EXPECT_EQ(imported, (std::vector<std::string>{"a.awl:1", "b.awl:1", "c.awl:1"}));
  EXPECT_EQ(m.Result(), &entry);
  EXPECT_EQ(m.Path(), lib_ + "/c.awl");
  // The second cancelled: the third is not imported and the dialog ends with Cancel.
  imported.clear();
  failAt = 2;
  EXPECT_EQ(m.Accept(), ws::ModuleImportModel::Outcome::kCancel);
  EXPECT_EQ(imported, (std::vector<std::string>{"a.awl:1", "b.awl:1"}));
  // One file at most in single mode.
  m.single = true;
  m.SetSelection({0, 2});
  EXPECT_EQ(m.Selection(), std::vector<int>{2});
}

TEST_F(ImportModelTest, FoldersAreCreatedAndRememberedApartFromTheExport) {
  ws::ModuleImportModel m(Ctx());
  m.SetLanguage(1);
  ASSERT_GE(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "Directory '" + lib_ + "/' does not exist.\n\nDo you want to create it?");
  EXPECT_TRUE(fs::is_directory(lib_));
  const std::string chosen = root_ + "/mine";
  fs::create_directories(chosen);
  Put(chosen + "/x.kop", "x");
  m.ChooseFolder(chosen);
  m.SetLanguage(2);
  EXPECT_EQ(m.Folder(), chosen + "/");
  EXPECT_EQ(Names(m), std::vector<std::string>{"x.kop"});
  ws::ModuleImportModel next(Ctx());
  EXPECT_EQ(next.Folder(), chosen + "/");
  ws::ExportContext e;
  e.moduleLanguage = 1;
  e.libraryFolder = lib_;
  EXPECT_EQ(ws::ModuleExportModel(e).Folder(), lib_ + "/");
  // A folder that cannot be made: the stop box and an empty list.
  ws::ModuleImportModel::ForgetRemembered();
  Put(root_ + "/plain", "a file");
  lib_ = root_ + "/plain/LIB";
  ws::ModuleImportModel blocked(Ctx());
  boxes_.texts.clear();
  blocked.SetLanguage(1);
  EXPECT_EQ(boxes_.texts.back(), "Failed to create the directory.\n\n'" + lib_ + "/': Not a directory.");
  EXPECT_TRUE(blocked.Items().empty());
  EXPECT_EQ(blocked.Accept(), ws::ModuleImportModel::Outcome::kStay);
}

// Directory takes a typed folder: Return lists its module objects (it does not end the dialog),
// the folder stays through a change of the form, and OK with a folder just typed lists it first.
TEST_F(ImportModelTest, ATypedDirectoryIsListedOnReturnAndKept) {
  Put(runtime_ + "/rt.obj", ObjectBytes());
  const std::string mine = root_ + "/my objects", other = root_ + "/other";
  Put(mine + "/Scale.obj", ObjectBytes());
  Put(mine + "/Scale.awl", "x");
  Put(other + "/Pump.obj", ObjectBytes());
  ws::ModuleImportModel m(Ctx());
  ws::CModuleImportDlg dlg(m, nullptr);
  dlg.show();
  auto* folder = platui::Control<QLineEdit>(&dlg, 1064);
  auto* list = platui::Control<QTreeWidget>(&dlg, 1055);
  auto* form = platui::Control<QComboBox>(&dlg, 1053);
  ASSERT_TRUE(folder && list && form);
  EXPECT_FALSE(folder->isReadOnly());
  EXPECT_EQ(dlg.focusWidget(), list);  // Return takes the files, as OK does
  EXPECT_EQ(form->currentText(), "Compiled (OBJ)");
  EXPECT_EQ(folder->text().toStdString(), runtime_ + "/");
  auto names = [&] {
    std::vector<std::string> v;
    for (int i = 0; i < list->topLevelItemCount(); ++i) v.push_back(list->topLevelItem(i)->text(0).toStdString());
    return v;
  };
  auto type = [&](const std::string& text) { TypeInto(folder, text); };
  auto key = [&](int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(folder, &press);
  };
  EXPECT_EQ(names(), std::vector<std::string>{"rt.obj"});

  type(mine);
  key(Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), 0);
  EXPECT_TRUE(imported.empty());
  EXPECT_EQ(folder->text().toStdString(), mine + "/");
  EXPECT_EQ(names(), std::vector<std::string>{"Scale.obj"});
  for (const std::string& t : boxes_.texts) EXPECT_NE(t, "Please do select something!");
  // Return again on the listed folder takes nothing.
  key(Qt::Key_Enter);
  EXPECT_TRUE(imported.empty());
  EXPECT_TRUE(dlg.isVisible());

  // The form changes, the folder stays.
  form->setCurrentIndex(1);
  EXPECT_EQ(folder->text().toStdString(), mine + "/");
  EXPECT_EQ(names(), std::vector<std::string>{"Scale.awl"});
  form->setCurrentIndex(0);

  // Typed, then the form changed before Return: the typed folder is listed, not lost.
  type(other);
  form->setCurrentIndex(1);
  EXPECT_EQ(folder->text().toStdString(), other + "/");
  EXPECT_TRUE(names().empty());
  form->setCurrentIndex(0);
  EXPECT_EQ(names(), std::vector<std::string>{"Pump.obj"});

  // Typed, then OK: listed first, nothing imported yet; the next OK imports from it.
  type(mine);
  dlg.accept();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(imported.empty());
  EXPECT_EQ(names(), std::vector<std::string>{"Scale.obj"});
  dlg.accept();
  EXPECT_EQ(imported, std::vector<std::string>{"Scale.obj:0"});
  EXPECT_EQ(m.Path(), mine + "/Scale.obj");

  // "..." starts at a folder just typed; the chosen one is listed.
  std::string initial;
  platui::SetFileDialogHandlerForTesting([&](const platui::FileDialogRequest& r, std::string& path) {
    initial = r.initial;
    path = other;
    return true;
  });
  type(root_ + "/typed");
  platui::Control<QPushButton>(&dlg, 1089)->click();
  platui::SetFileDialogHandlerForTesting({});
  EXPECT_EQ(initial, root_ + "/typed");
  EXPECT_EQ(folder->text().toStdString(), other + "/");
  EXPECT_EQ(names(), std::vector<std::string>{"Pump.obj"});

  // A typed folder that is missing: the question, and No leaves it missing and the list empty.
  const std::string missing = root_ + "/none";
  boxes_.answers = {plat::IDNO};
  boxes_.texts.clear();
  ws::CModuleImportDlg again(m, nullptr);
  again.show();
  folder = platui::Control<QLineEdit>(&again, 1064);
  list = platui::Control<QTreeWidget>(&again, 1055);
  type(missing);
  key(Qt::Key_Return);
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "Directory '" + missing + "/' does not exist.\n\nDo you want to create it?");
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(list->topLevelItemCount(), 0);
  EXPECT_EQ(folder->text().toStdString(), missing + "/");
}

// The Directory is a file system path: a folder typed with umlauts is the folder of that name
// (the file system's UTF-8), shown as typed; the question about a missing one quotes it in the
// program's code page.
TEST_F(ImportModelTest, ATypedDirectoryWithUmlautsIsTheFileSystemsFolder) {
  const std::string mine = root_ + "/Bibliothek Gr\xc3\xb6\xc3\x9f" "e";
  Put(mine + "/Scale.obj", ObjectBytes());
  ws::ModuleImportModel m(Ctx());
  ws::CModuleImportDlg dlg(m, nullptr);
  dlg.show();
  auto* folder = platui::Control<QLineEdit>(&dlg, 1064);
  auto* list = platui::Control<QTreeWidget>(&dlg, 1055);
  ASSERT_TRUE(folder && list);
  auto type = [&](const std::string& text) {
    TypeInto(folder, text);
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(folder, &ret);
  };
  type(mine);
  EXPECT_EQ(folder->text(), QString::fromUtf8(mine + "/"));
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "Scale.obj");

  boxes_.answers = {plat::IDNO};
  boxes_.texts.clear();
  type(mine + "/neu \xc3\xa4");
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "Directory '" + root_ + "/Bibliothek Gr\xf6\xdf" "e/neu \xe4/' does not exist.\n\n"
                             "Do you want to create it?");
  EXPECT_EQ(list->topLevelItemCount(), 0);
}

// Runs fn on the top-level window named id once it shows; polled for 10 s.
void WhenShown(const QString& id, std::function<void(QWidget*)> fn) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->objectName() == id) found = w;
    if (!found && clock->elapsed() < 10000) return;
    timer->stop();
    timer->deleteLater();
    delete clock;
    if (found) fn(found);
  });
  timer->start(10);
}

TEST_F(ImportModelTest, ImportFromTheLibraryAndExportBack) {
  MakeProject("Demo");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app_->OpenProject("Demo"));
  app_->SetModuleDialogs(nullptr);
  const std::string source = "l@5\r\nqFW1\r\n";
  const std::string params = "[MODULE]\r\nINFO_GB=Scale it\r\nFU32_GB=Raw\r\n";
  Put(lib_ + "/Scale.awl", source);
  Put(lib_ + "/Scale.MFU", params);
  ASSERT_TRUE(app_->Router().Query(ws::cmd::kProgramImport).enabled);
  bool listed = false, numbered = false;
  WhenShown("375", [&](QWidget* d) {
    platui::Control<QComboBox>(d, 1053)->setCurrentIndex(1);
    auto* list = platui::Control<QTreeWidget>(d, 1055);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Scale.awl");
    EXPECT_EQ(platui::Control<QLabel>(d, 1051)->text(), "Scale it");
    EXPECT_EQ(platui::Control<QLineEdit>(d, 1064)->text().toStdString(), lib_ + "/");
    listed = true;
    fs::create_directories(ZVK_ARTIFACT_DIR);
    EXPECT_TRUE(d->grab().save(QString(ZVK_ARTIFACT_DIR) + "/import-module-dialog.png"));
    WhenShown("370", [&](QWidget* n) {
      EXPECT_EQ(n->windowTitle(), "Import Module");
      EXPECT_EQ(platui::Control<QComboBox>(n, 1052)->currentText(), "CFM");
      EXPECT_EQ(platui::Control<QLineEdit>(n, 1027)->text(), "Scale.awl");
      platui::Control<QLineEdit>(n, 1049)->setText("3");
      numbered = true;
      platui::Control<QPushButton>(n, 1)->click();
    });
    platui::Control<QPushButton>(d, 1)->click();
  });
  ASSERT_TRUE(app_->Router().Execute(ws::cmd::kProgramImport));
  EXPECT_TRUE(listed);
  ASSERT_TRUE(numbered);
  core::CProject& p = core::GetProject();
  core::ModuleEntry* m = p.FindModule(core::kLangStl, core::kKindCfm, 3, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(ReadFile(p.GetModuleSourcePath(*m)), source);
  EXPECT_EQ(ReadFile(p.GetModuleMfuPath(*m)), params);

  bool exported = false;
  WhenShown("509", [&](QWidget* d) {
    platui::Control<QLineEdit>(d, 1000)->setText("Scale2");
    exported = true;
    platui::Control<QPushButton>(d, 1)->click();
  });
  ASSERT_TRUE(app_->ExportModuleWithDialog(m));
  ASSERT_TRUE(exported);
  EXPECT_EQ(ReadFile(lib_ + "/Scale2.awl"), source);
  EXPECT_EQ(ReadFile(lib_ + "/Scale2.MFU"), params);
}

}  // namespace
