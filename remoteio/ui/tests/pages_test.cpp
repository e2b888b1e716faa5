// The Module and Parameters pages in their sheets, driven by control id: offline the values set
// reach the project section when it is saved; online they are read from and written to the
// simulated terminal through the progress windows.
#include "remoteioui/pages.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cstring>

#include "core/settings.h"
#include "online_sim.h"
#include "plat/ini.h"
#include "platui/widgets.h"
#include "remoteio/link.h"
#include "remoteioui/commands.h"
#include "remoteioui/dialogs.h"
#include "remoteioui/property_sheet.h"
#include "rioui_fixture.h"
#include "sim/rio_terminal.h"

namespace {

using platui::Control;
using rioui::CEditListCtrl;
using rioui::CQJVPropertySheet;

class RioPages : public riouitest::RioDialogs {
 protected:
  void SetUp() override {
    RioDialogs::SetUp();
    std::filesystem::copy_file(std::string(ZVK_RIO_DATA) + "/params/QJV_GB.INI", root + "/QJV/QJV_GB.INI",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(rio::InitQJVCatalog(root, "QJV", "GB"));
  }
  void TearDown() override {
    rioui::SetDialogHook({});
    RioDialogs::TearDown();
  }
  // The bus node in slot 0 and the parameter module in slot 1, as the list inserts them.
  void Configure(rio::CQJVKonfDoc& doc) {
    rio::ModulePtr node = rio::NewCatalogModule(0);
    ASSERT_TRUE(doc.AllocateIO(0, node));
    rio::ModulePtr m = rio::NewCatalogModule(1);
    rio::GetParamDefaults(1, m->params);
    ASSERT_TRUE(doc.AllocateIO(1, m));
    doc.SetModified(false);
  }
  // Runs the sheet's part in its own loop once ready says so (a page may first read the
  // terminal in a window of its own); other dialogs (progress windows, the bit-code dialog) go
  // to onOther.
  void OnSheet(std::function<void(CQJVPropertySheet&)> look, std::function<void(QDialog&)> onOther = {},
               std::function<bool()> ready = {}) {
    rioui::SetDialogHook([look, onOther, ready](QDialog& d) {
      if (auto* sheet = dynamic_cast<CQJVPropertySheet*>(&d)) {
        auto* poll = new QTimer(sheet);
        poll->setInterval(20);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        QObject::connect(poll, &QTimer::timeout, sheet, [sheet, poll, look, ready, end] {
          const bool late = std::chrono::steady_clock::now() > end;
          // Not inside a page's read: its window lives until the read returns.
          const bool busy = QApplication::activeModalWidget() != sheet || sheet->findChild<rioui::CQJVProgressDlg*>();
          if (!late && (busy || (ready && !ready()))) return;
          poll->stop();
          EXPECT_FALSE(late) << "the sheet never got ready";
          if (!late) look(*sheet);
          // A failed check must not leave the sheet open.
          if (sheet->isVisible()) sheet->reject();
        });
        poll->start();
      } else if (onOther) {
        onOther(d);
      }
    });
  }
  // The row of a parameter by its label.
  static int RowOf(CEditListCtrl& list, const QString& label) {
    for (int r = 0; r < list.topLevelItemCount(); ++r)
      if (list.topLevelItem(r)->text(0) == label) return r;
    return -1;
  }
  static QStringList Labels(CEditListCtrl& list) {
    QStringList out;
    for (int r = 0; r < list.topLevelItemCount(); ++r) out << list.topLevelItem(r)->text(0);
    return out;
  }
  // Types a value into the selected row's edit and ends the edit; the list's refusal, if any.
  bool Enter(CEditListCtrl& list, const QString& label, const QString& text) {
    list.SelectRow(RowOf(list, label));
    auto* edit = Control<QLineEdit>(&list, CEditListCtrl::kIdEdit);
    if (!edit) return false;
    edit->selectAll();
    for (QChar ch : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(edit, &press);
    }
    return list.EndEdit();
  }
  static void Choose(CEditListCtrl& list, const QString& label, const QString& entry) {
    list.SelectRow(RowOf(list, label));
    auto* combo = Control<QComboBox>(&list, CEditListCtrl::kIdCombo);
    ASSERT_NE(combo, nullptr) << label.toStdString();
    const int i = combo->findText(entry);
    ASSERT_GE(i, 0) << entry.toStdString();
    combo->setCurrentIndex(i);
    emit combo->activated(i);
  }
  static CEditListCtrl* ListOf(CQJVPropertySheet& s) {
    return Control<CEditListCtrl>(s.ActivePage(), rioui::CQJVParametersPage::kIdList);
  }
};

TEST_F(RioPages, ParametersSetInTheSheetAreSavedInTheProjectSection) {
  rio::CQJVKonfDoc doc;
  Configure(doc);
  QStringList labels;
  int bitDialogs = 0;
  OnSheet(
      [&](CQJVPropertySheet& s) {
        ASSERT_EQ(s.ActivePage()->Title(), "Parameters");
        CEditListCtrl* list = ListOf(s);
        ASSERT_NE(list, nullptr);
        labels = Labels(*list);
        // A refused value keeps the old one; an accepted one enables Apply.
        EXPECT_FALSE(Enter(*list, "Gain", "101"));
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), "Please enter an integer between 0 and 100.");
        EXPECT_FALSE(Control<QPushButton>(&s, CQJVPropertySheet::kIdApply)->isEnabled());
        EXPECT_TRUE(Enter(*list, "Gain", "42"));
        EXPECT_TRUE(Control<QPushButton>(&s, CQJVPropertySheet::kIdApply)->isEnabled());
        Choose(*list, "O3: Mode", "three");
        EXPECT_TRUE(Enter(*list, "O0: Offset", "-7"));
        EXPECT_TRUE(Enter(*list, "O1: Level", "75%"));
        // The bits open their dialog from the "..." cell.
        list->SelectRow(RowOf(*list, "I2: Bits"));
        auto* dots = Control<QPushButton>(list, CEditListCtrl::kIdButton);
        ASSERT_NE(dots, nullptr);
        dots->click();
        EXPECT_EQ(list->topLevelItem(RowOf(*list, "I2: Bits"))->text(1), "C");
        list->SelectRow(RowOf(*list, "O1: Level"));
        riouitest::RioDialogs::Shot(s, "rio-parameters-page.png");
        Control<QPushButton>(&s, CQJVPropertySheet::kIdOk)->click();
      },
      [&](QDialog& d) {
        auto* bits = dynamic_cast<rioui::CQJVBitcodeDlg*>(&d);
        ASSERT_NE(bits, nullptr);
        ++bitDialogs;
        QTimer::singleShot(0, bits, [bits] {
          auto* rows = Control<QTreeWidget>(bits, rioui::CQJVBitcodeDlg::kIdList);
          ASSERT_EQ(rows->topLevelItemCount(), 2);  // A and C; "#" gives no row
          EXPECT_EQ(bits->windowTitle(), "I2: Bits");
          rows->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
          rows->topLevelItem(1)->setCheckState(0, Qt::Checked);
          riouitest::RioDialogs::Shot(*bits, "rio-bitcode-dialog.png");
          Control<QPushButton>(bits, rioui::CQJVBitcodeDlg::kIdOk)->click();
        });
      });
  EXPECT_EQ(rioui::OpenModuleProperties(nullptr, doc, 1, nullptr), CQJVPropertySheet::kIdOk);
  EXPECT_EQ(bitDialogs, 1);
  // The first module-wide parameter at the top; later ones follow the row inserted before them.
  EXPECT_EQ(labels, QStringList({"Gain", "Inputs", "I2: Bits", "Address", "Outputs", "O3: Mode", "O0: Offset",
                                 "O1: Level", "Enable", "P-17"}));
  EXPECT_TRUE(doc.IsModified());
  const std::string file = root + "/Project.ZQ4";
  ASSERT_TRUE(doc.Save(file));
  // Gain 42, Mode 3 in bits 4-6 of byte 2, Bits C (byte 4), Offset -7 (bytes 12-13), Level 75.
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "PARAM_1", ""),
            "2a 00 30 00 04 00 00 00 00 00 00 00 f9 ff 4b");
}

TEST_F(RioPages, ModulePageChecksItsStartsAndChangesTheVariant) {
  rio::CQJVKonfDoc doc;
  Configure(doc);
  const int nodeIw = doc.GetModule(0)->iwStart;
  OnSheet([&](CQJVPropertySheet& s) {
    ASSERT_TRUE(s.SetActivePage(0));
    QWidget* page = s.ActivePage();
    EXPECT_EQ(Control<QLineEdit>(page, rioui::CQJVModulePage::kIdType)->text(), "PM-8 - Parameter module");
    auto* iw = Control<QLineEdit>(page, rioui::CQJVModulePage::kIdIW);
    auto* comment = Control<QLineEdit>(page, rioui::CQJVModulePage::kIdComment);
    EXPECT_FALSE(Control<QPushButton>(page, rioui::CQJVModulePage::kIdEdit)->isVisible());
    iw->setText(QString::number(nodeIw));
    emit iw->textEdited(iw->text());
    // Leaving the page runs the check: the collision keeps the sheet on it.
    EXPECT_FALSE(s.SetActivePage(1));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Collision with module #0 in the IW range.");
    iw->setText("20");
    emit iw->textEdited(iw->text());
    comment->setText("left");
    emit comment->textEdited(comment->text());
    // The variant applies the pending changes first, then rebuilds the module and every page.
    auto* setting = Control<QComboBox>(page, rioui::CQJVModulePage::kIdSetting);
    ASSERT_EQ(setting->count(), 2);
    EXPECT_EQ(setting->itemText(0), "Standard");
    setting->setCurrentIndex(1);
    emit setting->activated(1);
    EXPECT_EQ(doc.GetModule(1)->variant, 2);
    EXPECT_EQ(doc.GetModule(1)->comment, "left");
    EXPECT_TRUE(Control<QPlainTextEdit>(page, rioui::CQJVModulePage::kIdData)->toPlainText().contains("4x 16 Bit"));
    riouitest::RioDialogs::Shot(s, "rio-module-page.png");
    s.reject();
  });
  EXPECT_EQ(rioui::OpenModuleProperties(nullptr, doc, 1, nullptr), CQJVPropertySheet::kIdCancel);
  const rio::CQJVModule& m = *doc.GetModule(1);
  EXPECT_EQ(m.iwStart, 20);  // applied before the variant changed; Cancel does not undo it
  EXPECT_EQ(m.inputs, 4);
  EXPECT_EQ(m.inputWidth, 16);
}

TEST_F(RioPages, SystemParametersOfflineAndTheirDefaults) {
  rio::CQJVKonfDoc doc;
  Configure(doc);
  std::memset(doc.sysParams, 0, 8);
  OnSheet([&](CQJVPropertySheet& s) {
    ASSERT_EQ(s.ActivePage()->Title(), "System Parameters");
    CEditListCtrl* list = ListOf(s);
    ASSERT_NE(list, nullptr);
    // The single master's own line: one parameter at byte 2.
    ASSERT_EQ(Labels(*list), QStringList({"Baud"}));
    EXPECT_FALSE(Enter(*list, "Baud", "8"));  // range 0-7
    EXPECT_TRUE(Enter(*list, "Baud", "5"));
    Control<QPushButton>(&s, CQJVPropertySheet::kIdOk)->click();
  });
  EXPECT_EQ(rioui::OpenSystemSettings(nullptr, doc, nullptr), CQJVPropertySheet::kIdOk);
  EXPECT_EQ(doc.sysParams[2], 5);
  const std::string file = root + "/Project.ZQ4";
  ASSERT_TRUE(doc.Save(file));
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "SYS_DATA", ""), "00 00 05");

  // Without a master the System section's lines; Defaults gives its default bytes.
  doc.RemoveModule(0);
  OnSheet([&](CQJVPropertySheet& s) {
    CEditListCtrl* list = ListOf(s);
    ASSERT_EQ(Labels(*list), QStringList({"Baud", "Flags"}));
    Control<QPushButton>(s.ActivePage(), rioui::CQJVParametersPage::kIdDefaults)->click();
    EXPECT_EQ(list->topLevelItem(0)->text(1), "3");
    Control<QPushButton>(&s, CQJVPropertySheet::kIdOk)->click();
  });
  EXPECT_EQ(rioui::OpenSystemSettings(nullptr, doc, nullptr), CQJVPropertySheet::kIdOk);
  EXPECT_EQ(doc.sysParams[0], 3);
  EXPECT_EQ(doc.sysParams[1], 0x20);
}

TEST_F(RioPages, AClickOnAFoldersBoxFoldsIt) {
  rio::CQJVKonfDoc doc;
  Configure(doc);
  OnSheet([&](CQJVPropertySheet& s) {
    CEditListCtrl* list = ListOf(s);
    ASSERT_NE(list, nullptr);
    auto clickBox = [&](const QString& label) {
      const QRect r = list->visualItemRect(list->topLevelItem(RowOf(*list, label)));
      const QPoint at(list->columnViewportPosition(0) + 4, r.center().y());
      QMouseEvent e(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
      QApplication::sendEvent(list->viewport(), &e);
    };
    const int rows = list->RowCount();
    clickBox("Outputs");
    EXPECT_EQ(list->RowCount(), rows - 5);
    EXPECT_EQ(RowOf(*list, "O3: Mode"), -1);
    clickBox("Outputs");
    EXPECT_EQ(list->RowCount(), rows);
    // A click on the label itself does not fold.
    const QRect r = list->visualItemRect(list->topLevelItem(RowOf(*list, "Inputs")));
    const QPoint at(list->columnViewportPosition(0) + 60, r.center().y());
    QMouseEvent e(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &e);
    EXPECT_EQ(list->RowCount(), rows);
    s.reject();
  });
  rioui::OpenModuleProperties(nullptr, doc, 1, nullptr);
}

TEST_F(RioPages, AModuleWithoutParametersShowsTheEmptyText) {
  rio::CQJVKonfDoc doc;
  rio::ModulePtr out = rio::NewCatalogModule(2);
  ASSERT_TRUE(doc.AllocateIO(0, out));
  OnSheet([&](CQJVPropertySheet& s) {
    CEditListCtrl* list = ListOf(s);
    EXPECT_EQ(list->RowCount(), 0);  // both folders went
    s.reject();
  });
  rioui::OpenModuleProperties(nullptr, doc, 0, nullptr);
}

// Online: the terminal of the sheet's configuration.
class RioPagesOnline : public RioPages {
 protected:
  void SetUp() override {
    RioPages::SetUp();
    core::SetProgramFolder(ZVK_PROGRAM_DIR);
    sim::Options o;
    o.pace = false;
    sim_ = std::make_unique<onlinetest::Sim>(203, o);
    ASSERT_TRUE(sim_->started) << sim_->error;
    terminal = sim::rio::TerminalOfForTesting(*sim_->controller);
    ASSERT_TRUE(terminal);
    {
      std::lock_guard<std::mutex> lock(terminal->mutex);
      sim::rio::Module node;
      node.code = 208, node.terminalId = 2, node.inputs = 1, node.inputWidth = 8, node.outputs = 1,
      node.outputWidth = 8, node.iw = 128, node.ow = 128;
      node.Fit();
      sim::rio::Module pm;
      pm.code = 30, pm.terminalId = 3, pm.inputs = 2, pm.inputWidth = 8, pm.outputs = 4, pm.outputWidth = 8;
      pm.iw = 0, pm.ow = 0;
      pm.paramCount = 4;
      pm.params = {9, 0, 0x20, 0};
      pm.paramLines = {{10, 64, 0, 0, 8}, {11, 3, 2, 4, 3}, {77, 130, 3, 0, 8}};
      pm.Fit();
      terminal->modules = {node, pm};
      terminal->sysParams = {1, 0, 0, 0, 0, 0, 0, 0};
      terminal->paramLines = {{1, 0, 0, 8}};
      terminal->paramTexts[77].text = "Speed";  // a name the catalogue lacks
    }
    owner = plat::CreateWindowTarget([](const plat::Message&) { return plat::LRESULT{0}; });
    ASSERT_EQ(link.Connect(owner, sim_->Connection()), 0);
    ASSERT_EQ(link.StartLogin(0, plat::CurrentThreadId(), 1), 1);
    doc.SetOnline(true);
    ASSERT_TRUE(rioui::Refresh(nullptr, link, doc));
    ASSERT_TRUE(doc.menu.params);
  }
  void TearDown() override {
    link.Disconnect();
    if (owner) plat::DestroyWindowTarget(owner);
    sim_.reset();
    RioPages::TearDown();
  }
  std::shared_ptr<sim::rio::Terminal> terminal;
  rio::CQJVLink link;
  plat::HWND owner = 0;
  rio::CQJVKonfDoc doc;

 private:
  std::unique_ptr<onlinetest::Sim> sim_;
};

TEST_F(RioPagesOnline, ParametersAreReadFromAndWrittenToTheTerminal) {
  OnSheet([&](CQJVPropertySheet& s) {
    EXPECT_TRUE(Control<QPushButton>(&s, CQJVPropertySheet::kIdRefresh)->isVisible());
    ASSERT_EQ(s.ActivePage()->Title(), "Parameters");
    CEditListCtrl* list = ListOf(s);
    // The unnamed parameter was asked of the terminal.
    ASSERT_EQ(Labels(*list), QStringList({"Gain", "Inputs", "I2: Speed", "Outputs", "O3: Mode"}));
    EXPECT_EQ(list->topLevelItem(0)->text(1), "9");
    EXPECT_EQ(list->topLevelItem(4)->text(1), "two");
    // Refresh reads the terminal again.
    {
      std::lock_guard<std::mutex> lock(terminal->mutex);
      terminal->modules[1].params[0] = 33;
    }
    s.UpdateButtons();
    auto* refresh = Control<QPushButton>(&s, CQJVPropertySheet::kIdRefresh);
    ASSERT_TRUE(refresh->isEnabled());
    refresh->click();
    EXPECT_EQ(list->topLevelItem(0)->text(1), "33");
    EXPECT_TRUE(Enter(*list, "Gain", "77"));
    Control<QPushButton>(&s, CQJVPropertySheet::kIdOk)->click();
  }, {}, [&] { return !doc.GetModule(1)->terminalParamLines.empty(); });
  EXPECT_EQ(rioui::OpenModuleProperties(nullptr, doc, 1, &link), CQJVPropertySheet::kIdOk);
  EXPECT_EQ(doc.GetModule(1)->params[0], 77);
  std::lock_guard<std::mutex> lock(terminal->mutex);
  EXPECT_EQ(terminal->modules[1].params[0], 77);
  EXPECT_EQ(terminal->modules[1].params[2], 0x20);  // the rest as read
}

// A bit-coded parameter the catalogue does not know: its name, format and bit texts come from
// the terminal; the bit dialog opened from its "..." cell changes the bits that have a text and
// keeps the others, and Apply writes the byte to the terminal.
TEST_F(RioPagesOnline, TheBitDialogEditsABitCodedParameterOfTheTerminal) {
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    sim::rio::Module& pm = terminal->modules[1];
    pm.paramCount = 6;
    pm.params[5] = 0x29;  // bits 0, 3 and 5; bit 5 has no text
    pm.paramLines.push_back({78, 64, 5, 0, 8});
    // The description: 8 bits wide, format 64, no range, three value texts for bits 0, 1 and 3.
    std::vector<int> block = {0, 0x30, 64, 0x03, 0, 1, 3};
    for (const char* text : {"High", "Low", "Wire"}) {
      for (const char* c = text; *c != '\0'; ++c) block.push_back(*c);
      block.push_back(0);
    }
    block[0] = static_cast<int>(block.size()) - 2;
    terminal->paramTexts[78] = {"Alarms", {block}};
  }
  QStringList rows;
  std::vector<bool> ticks;
  QString caption, before, after;
  OnSheet(
      [&](CQJVPropertySheet& s) {
        CEditListCtrl* list = ListOf(s);
        const int row = RowOf(*list, "Alarms");
        ASSERT_GE(row, 0) << Labels(*list).join(",").toStdString();
        before = list->topLevelItem(row)->text(1);
        list->SelectRow(row);
        auto* dots = Control<QPushButton>(list, CEditListCtrl::kIdButton);
        ASSERT_NE(dots, nullptr);
        dots->click();
        after = list->topLevelItem(row)->text(1);
        EXPECT_TRUE(Control<QPushButton>(&s, CQJVPropertySheet::kIdApply)->isEnabled());
        Control<QPushButton>(&s, CQJVPropertySheet::kIdOk)->click();
      },
      [&](QDialog& d) {
        auto* bits = dynamic_cast<rioui::CQJVBitcodeDlg*>(&d);
        if (!bits) return;
        QTimer::singleShot(0, bits, [&, bits] {
          caption = bits->windowTitle();
          auto* list = Control<QTreeWidget>(bits, rioui::CQJVBitcodeDlg::kIdList);
          for (int r = 0; r < list->topLevelItemCount(); ++r) {
            rows << list->topLevelItem(r)->text(0);
            ticks.push_back(list->topLevelItem(r)->checkState(0) == Qt::Checked);
          }
          if (list->topLevelItemCount() == 3) {
            list->topLevelItem(1)->setCheckState(0, Qt::Checked);    // Low on
            list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);  // Wire off
          }
          riouitest::RioDialogs::Shot(*bits, "rio-bitcode-online.png");
          Control<QPushButton>(bits, rioui::CQJVBitcodeDlg::kIdOk)->click();
        });
      },
      [&] { return doc.GetModule(1)->terminalParamLines.size() == 4; });
  EXPECT_EQ(rioui::OpenModuleProperties(nullptr, doc, 1, &link), CQJVPropertySheet::kIdOk);
  EXPECT_EQ(caption, "Alarms");
  EXPECT_EQ(rows, QStringList({"High", "Low", "Wire"}));
  EXPECT_EQ(ticks, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(before, "High, Wire");
  EXPECT_EQ(after, "High, Low");
  EXPECT_EQ(doc.GetModule(1)->params[5], 0x23);
  std::lock_guard<std::mutex> lock(terminal->mutex);
  EXPECT_EQ(terminal->modules[1].params[5], 0x23);  // bit 5 kept
  EXPECT_EQ(terminal->modules[1].params[0], 9);
}

TEST_F(RioPagesOnline, ADifferentModuleIsNeitherReadNorWritten) {
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    terminal->modules[1].code = 31;  // swapped behind the nominal configuration's back
  }
  OnSheet([&](CQJVPropertySheet& s) {
    EXPECT_EQ(boxes.back(), "Upload not possible.\nActual and nominal configuration for module #1 differ.");
    EXPECT_TRUE(doc.GetModule(1)->terminalParamLines.empty());
    s.reject();
  }, {}, [&] { return !boxes.empty(); });
  rioui::OpenModuleProperties(nullptr, doc, 1, &link);
}

TEST_F(RioPagesOnline, SystemParametersWrittenToTheTerminal) {
  OnSheet([&](CQJVPropertySheet& s) {
    ASSERT_EQ(s.ActivePage()->Title(), "System Parameters");
    CEditListCtrl* list = ListOf(s);
    ASSERT_EQ(Labels(*list), QStringList({"Baud"}));
    EXPECT_EQ(list->topLevelItem(0)->text(1), "1");
    EXPECT_TRUE(Enter(*list, "Baud", "6"));
    Control<QPushButton>(&s, CQJVPropertySheet::kIdOk)->click();
  }, {}, [&] { return !doc.sysParamLines.empty(); });
  EXPECT_EQ(rioui::OpenSystemSettings(nullptr, doc, &link), CQJVPropertySheet::kIdOk);
  EXPECT_EQ(doc.sysParams[0], 6);
  std::lock_guard<std::mutex> lock(terminal->mutex);
  EXPECT_EQ(terminal->sysParams[0], 6);
}

}  // namespace

namespace {

TEST_F(RioPagesOnline, AFailedWriteLeavesTheModuleAsItWas) {
  {
    std::lock_guard<std::mutex> lock(terminal->mutex);
    terminal->errors.insert("PI1.0.0.32=77,32");  // the parameter write of Gain 77
  }
  bool applied = true;
  OnSheet(
      [&](CQJVPropertySheet& s) {
        CEditListCtrl* list = ListOf(s);
        ASSERT_TRUE(Enter(*list, "Gain", "77"));
        applied = s.Apply();
        // The page keeps its change for another try.
        EXPECT_TRUE(Control<QPushButton>(&s, CQJVPropertySheet::kIdApply)->isEnabled());
        EXPECT_EQ(list->topLevelItem(0)->text(1), "77");
        s.reject();
      },
      [](QDialog& d) {
        // A failed sequence keeps its window open until it is closed.
        auto* progress = dynamic_cast<rioui::CQJVProgressDlg*>(&d);
        if (!progress) return;
        auto* poll = new QTimer(progress);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, progress, [progress, poll] {
          if (!progress->Sequence().Failed()) return;
          poll->stop();
          Control<QPushButton>(progress, rioui::CQJVProgressDlg::kIdCancel)->click();
        });
        poll->start();
      },
      [&] { return !doc.GetModule(1)->terminalParamLines.empty(); });
  EXPECT_EQ(rioui::OpenModuleProperties(nullptr, doc, 1, &link), CQJVPropertySheet::kIdCancel);
  EXPECT_FALSE(applied);
  EXPECT_EQ(doc.GetModule(1)->params[0], 9);  // the bytes kept before the write are back
  std::lock_guard<std::mutex> lock(terminal->mutex);
  EXPECT_EQ(terminal->modules[1].params[0], 9);
}

}  // namespace
