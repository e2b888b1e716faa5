// The German pack chosen in the preferences: where the pack speaks German, the window says all of
// it in German (Qt's own buttons of the boxes and dialogs, the program's name in a question, the
// project window's caption, the Open Program dialog's columns and its modules' names); the status bar
// stays English; without the pack all stays English.
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <filesystem>

#include "editorsui/stl_editor.h"
#include "fixture.h"
#include "module_dialogs.h"
#include "project_tree.h"
#include "platui/app.h"
#include "platui/widgets.h"
#include "wsframe/ids.h"

namespace wstest {
namespace {

void Shot(QWidget* w, const std::string& name) {
  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(w->grab().save(QString::fromStdString(std::string(ZVK_ARTIFACT_DIR) + "/" + name))) << name;
}

class GermanPackTest : public WorkspaceTest {};

TEST_F(GermanPackTest, BoxesCaptionsAndColumnsSpeakThePacksLanguage) {
  const struct {
    const char* language;
    const char* project;
    const char* caption;        // of the project window
    const char* openTitle;      // Program > Open (Ctrl+O)
    QStringList columns;        // of its module list
    QStringList dialogButtons;  // OK, Cancel
    const char* question;       // Window > Close of the changed program
    QStringList boxButtons;     // Yes, No, Cancel
    QStringList nodes;          // the project tree's fixed nodes
    QStringList filters;        // the first entries of the Open Program dialog's two filters, its types
    QStringList modules;        // the Open Program dialog's rows: a CMP and a program
    const char* statusBar;      // the idle text and the line pane of the editor, which stay English
  } kCases[] = {
      {"", "Klein", "ZVK Project", "Open Program", {"Name", "Comment"}, {"OK", "Cancel"},
       "Save changes to Program  3 (V1)?", {"&Yes", "&No", "Cancel"},
       {"Project Settings", "Project Documentation", "Allocation List", "Strings", "Programs", "CMPs", "CFMs",
        "Controller Settings", "IO Configuration", "Driver Configuration"},
       {"(all languages)", "(all types)", "Programs", "CMPs", "CFMs"},
       {"CMP  5 (V1)", "Program  3 (V1)"},
       "Ready|Line 1 of 1"},
      {"DEU", "Gross", "ZVK-Projekt", "Programm \u00f6ffnen", {"Name", "Kommentar"}, {"OK", "Abbrechen"},
       "\u00c4nderungen an Programm  3 (V1) speichern?", {"&Ja", "&Nein", "Abbrechen"},
       {"Projekteinstellungen", "Projektdokumentation", "Zuordnungsliste", "Zeichenketten", "Programme", "BAPs",
        "BAFs", "Steuerungseinstellungen", "E/A-Konfiguration", "Treiberkonfiguration"},
       {"(alle Sprachen)", "(alle Typen)", "Programme", "BAPs", "BAFs"},
       {"BAP  5 (V1)", "Programm  3 (V1)"},
       "Ready|Line 1 of 1"},
  };
  std::filesystem::copy_file(ZVK_GERMAN_PACK, prog_ + "/ZVKDEU.so");
  for (const auto& c : kCases) {
    const std::string shot = *c.language ? "german" : "english";
    SCOPED_TRACE(shot);
    plat::WriteProfileString(ini_, "PREFERENCES", "RESOURCE_DLL", c.language);
    plat::WriteProfileString(ini_, "PREFERENCES", "PROJECT_CUR", "");  // each case opens its own project
    MakeProject(c.project);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(app_->OpenProject(c.project));
    ws::CDocument* tree = app_->OpenDocumentFile("ProjectTree");
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->Frame(), nullptr);
    EXPECT_EQ(tree->Frame()->windowTitle(), QString::fromUtf8(c.caption));
    core::ModuleEntry* m = NewStl(core::kKindProgram, 3, 1, "Mischer");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(NewStl(core::kKindCmp, 5, 1, "Ventil"), nullptr);
    QStringList nodes;
    ws::ProjectTreeWidget* view = static_cast<ws::CZVKDoc*>(tree)->Tree();
    for (int i = 0; i < view->topLevelItemCount(); ++i) nodes << view->topLevelItem(i)->text(0);
    EXPECT_EQ(nodes, c.nodes);

    // Ctrl+O: the Open Program dialog, its module list and its buttons.
    QString title;
    QStringList columns, dialogButtons, filters, modules;
    WhenModal<QDialog>([&](QDialog* d) {
      title = d->windowTitle();
      if (auto* list = d->findChild<QTreeWidget*>()) {
        for (int i = 0; i < list->columnCount(); ++i) columns << list->headerItem()->text(i);
        for (int i = 0; i < list->topLevelItemCount(); ++i) modules << list->topLevelItem(i)->text(0);
      }
      for (int id : {ws::kIdLanguageCombo, ws::kIdTypeCombo})
        if (auto* combo = platui::Control<QComboBox>(d, id))
          for (int i = 0; i < combo->count(); ++i)
            if (i == 0 || id == ws::kIdTypeCombo) filters << combo->itemText(i);
      if (auto* box = d->findChild<QDialogButtonBox*>())
        for (auto b : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel})
          dialogButtons << (box->button(b) ? box->button(b)->text() : QString("<none>"));
      Shot(d, shot + "-open-program.png");
      d->reject();
    });
    app_->Frame()->Actions().Update();
    QTest::keyClick(app_->Frame(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(PumpUntil([&] { return !title.isEmpty(); }));
    EXPECT_EQ(title, QString::fromUtf8(c.openTitle));
    EXPECT_EQ(columns, c.columns);
    EXPECT_EQ(dialogButtons, c.dialogButtons);
    EXPECT_EQ(filters, c.filters);
    EXPECT_EQ(modules, c.modules);

    // A change to the program, then Window > Close: the question names the program in the pack's
    // words and Qt's box answers in its language; Cancel keeps the editor.
    ws::CDocument* doc = app_->OpenDocumentFile(m->fileName);
    ASSERT_NE(doc, nullptr);
    auto* ed = dynamic_cast<ws::CSTLEditor*>(doc->View());
    ASSERT_NE(ed, nullptr);
    app_->Frame()->OnIdle();
    EXPECT_EQ(app_->Frame()->MessageText() + "|" + app_->Frame()->LinePaneText(), c.statusBar);
    QTest::keyClicks(ed, "nop");
    QTest::keyClick(ed, Qt::Key_Return);
    platui::InstallMessageBoxHandler();
    QString question;
    QStringList boxButtons;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      question = box->text();
      for (auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
        boxButtons << (box->button(b) ? box->button(b)->text() : QString("<none>"));
      Shot(box, shot + "-save-question.png");
      box->button(QMessageBox::Cancel)->click();
    });
    app_->Frame()->Actions().Update();
    QAction* close = app_->Frame()->Actions().Find(ws::cmd::kWindowClose);
    ASSERT_NE(close, nullptr);
    close->trigger();
    ASSERT_TRUE(PumpUntil([&] { return !question.isEmpty(); }));
    EXPECT_EQ(question, QString::fromUtf8(c.question));
    EXPECT_EQ(boxButtons, c.boxButtons);
    EXPECT_EQ(app_->Documents(ws::kTplStl).size(), 1u);

    boxes_.Install();
    boxes_.answers = {plat::IDNO};
    Stop();
  }
}

}  // namespace
}  // namespace wstest
