// The search and IP configuration dialogs offscreen over a search library that the test fills,
// driven by control id; a screenshot goes to the build's artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

#include "ctlsearchui/search_dialogs.h"
#include "plat/process.h"
#include "platui/app.h"
#include "platui/widgets.h"

using namespace std::chrono_literals;
using platui::Control;

namespace {

// Builds a table of fixed-size records and hands it to the stub library. Each row gives an alive
// flag and five texts; the buffer starts zeroed, so a text shorter than its field is followed by
// zero bytes.
void Fill(plat::DynamicLibrary& lib, const std::vector<std::array<const char*, 6>>& rows, std::size_t size) {
  std::vector<unsigned char> t(rows.size() * size, 0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    unsigned char* r = t.data() + i * size;
    // A flag of "1" gives 0x3, any other 0x1.
    r[0] = static_cast<unsigned char>(0x1 | (rows[i][0][0] == '1' ? 0x2 : 0));
    // Offset and width of each text. Every field starts where the one before it ends, and the last
    // ends at 162 + 16 = 178, the size of the short record.
    const std::pair<std::size_t, std::size_t> fields[] = {{2, 16}, {18, 16}, {34, 64}, {98, 64}, {162, 16}};
    for (int f = 0; f < 5; ++f)
      std::memcpy(r + fields[f].first, rows[i][f + 1], std::min(fields[f].second, std::strlen(rows[i][f + 1])));
    // Longer records carry three more texts, the same in every row, so the tests can expect one
    // netmask and one last column whichever row they look at.
    if (size > 178) {
      std::memcpy(r + 178, "255.255.0.0", 11);
      std::memcpy(r + 194, "ZVKPCR22 4.0", 12);
      std::memcpy(r + 258, "TCPIP 1.3", 9);
    }
  }
  // The stub copies the bytes, so the local buffer may go away after the call.
  lib.Get<void (*)(const void*, std::size_t, std::size_t)>("StubSetTable")(t.data(), rows.size(), size);
}

class SearchDialogs : public ::testing::Test {
 protected:
  // The arguments are static because a QApplication keeps referring to them after this function
  // has returned.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ctlsearch_ui_tests";
    static char* argv[] = {name, nullptr};
    platui::EnsureApplication(argc, argv);
  }
  // Runs the event loop while waiting, since the dialog's timer fires only from there. The
  // condition is tried once more after the limit, so a change made by the last round of events
  // still counts.
  static bool Until(const std::function<bool()>& done, std::chrono::seconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
  }
};

QStringList Column(QTreeWidget* t, int c) {
  QStringList n;
  for (int i = 0; i < t->topLevelItemCount(); ++i) n << t->topLevelItem(i)->text(c);
  return n;
}

TEST_F(SearchDialogs, TheListFollowsTheLibraryAndTheChosenAddressComesBack) {
  const std::string path = std::string(ZVK_STUB_DIR) + "/SearchStubFull.so";
  plat::DynamicLibrary lib;
  ASSERT_TRUE(lib.Load(path)) << lib.Error();
  ctlsearchui::CSearchControllerDlg d(path);
  auto* list = Control<QTreeWidget>(&d, 2018);
  auto* ok = Control<QPushButton>(&d, 1);
  auto* set = Control<QPushButton>(&d, 2037);
  ASSERT_TRUE(list && ok && set);
  EXPECT_EQ(list->columnCount(), 6);
  d.show();
  // The table is filled after show, so its rows can reach the list only through the dialog's
  // polling.
  Fill(lib,
       {{{"1", "192.168.000.100", "00A0B0000003", "LINE3", "QXW2", "192.168.0.100"}},
        {{"0", "192.168.000.009", "00A0B0000001", "PRESS", "QXW", "192.168.0.9"}},
        {{"1", "010.000.000.020", "00A0B0000002", "MIXER", "TQ1Y", "10.0.0.20"}}},
       322);
  ASSERT_TRUE(Until([&] { return list->topLevelItemCount() == 3; }));
  // The rows were given in another order; the list starts out ascending by address.
  EXPECT_EQ(Column(list, 0), (QStringList{"010.000.000.020", "192.168.000.009", "192.168.000.100"}));
  EXPECT_EQ(list->topLevelItem(0)->text(5), "TCPIP 1.3");
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_FALSE(set->isEnabled());

  list->topLevelItem(2)->setSelected(true);
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_TRUE(set->isEnabled());
  // The list is already sorted by this column, so choosing it again reverses the order and the
  // selected device moves from row 2 to row 0.
  emit list->header()->sectionClicked(0);
  EXPECT_EQ(Column(list, 0), (QStringList{"192.168.000.100", "192.168.000.009", "010.000.000.020"}));
  ASSERT_EQ(list->selectedItems().size(), 1);
  EXPECT_EQ(list->selectedItems()[0]->text(1), "00A0B0000003") << "the selection follows its device";

  ctlsearch::AddressConfig seen;
  // Stands in for the modal window, which would wait for a user. It changes only the address, so
  // the MAC and netmask in the request below must come from the preset.
  d.runAddressDialog = [&](ctlsearch::AddressConfig& c) {
    seen = c;
    c.address = "192.168.0.101";
    return true;
  };
  set->click();
  EXPECT_EQ(seen.mac, "00A0B0000003");
  EXPECT_EQ(seen.netmask, "255.255.0.0");
  EXPECT_EQ(std::string(lib.Get<const char* (*)()>("StubLastSet")()), "00A0B0000003|192.168.0.101|255.255.0.0");

  std::filesystem::create_directories(ZVK_ARTIFACT_DIR);
  EXPECT_TRUE(d.grab().save(QString(ZVK_ARTIFACT_DIR) + "/search-controller.png"));
  ok->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.ChosenAddress(), "192.168.0.100");
}

TEST_F(SearchDialogs, WithoutTheOptionalEntriesFourColumnsAndNoSetButton) {
  const std::string path = std::string(ZVK_STUB_DIR) + "/SearchStubPlain.so";
  ctlsearchui::CSearchControllerDlg d(path);
  EXPECT_EQ(Control<QTreeWidget>(&d, 2018)->columnCount(), 4);
  // The dialog is not shown yet, so isVisible would be false for any button; isHidden is true only
  // for one hidden explicitly.
  EXPECT_TRUE(Control<QPushButton>(&d, 2037)->isHidden());
  // OK without a selection leaves the dialog open.
  d.show();
  Control<QPushButton>(&d, 1)->click();
  EXPECT_TRUE(d.isVisible());
  // With no library to load, exec has to return at once; if it opened the dialog, the test would
  // hang here.
  ctlsearchui::CSearchControllerDlg none("/nonexistent/Nesklar.so");
  EXPECT_EQ(none.exec(), QDialog::Rejected);
}

TEST_F(SearchDialogs, DynamicAddressingDisablesTheAddressControls) {
  ctlsearchui::CAddressConfigDlg d({"00A0B0000003", "192.168.0.100", "255.255.255.0", false});
  auto* address = Control<QLineEdit>(&d, 1071);
  auto* mask = Control<QLineEdit>(&d, 1072);
  auto* dynamic = Control<QCheckBox>(&d, 2039);
  ASSERT_TRUE(address && mask && dynamic);
  EXPECT_TRUE(address->isEnabled());
  // A click is needed, as the dialog listens to clicked, which setChecked does not emit.
  dynamic->click();
  EXPECT_FALSE(address->isEnabled());
  EXPECT_FALSE(mask->isEnabled());
  // OK works without exec: accept stores the fields, and Config can be read afterwards.
  Control<QPushButton>(&d, 1)->click();
  EXPECT_TRUE(d.Config().dynamic);
  EXPECT_EQ(Control<QLineEdit>(&d, 2038)->text(), "00A0B0000003");
}

}  // namespace
