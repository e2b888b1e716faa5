// The Communication page's controller search: the library beside the program searching while the
// sheet lives, Search putting the chosen address into the page, and the status light following it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>

#include "core/settings.h"
#include "ctlsearchui/search_dialogs.h"
#include "fixture.h"
#include "plat/process.h"
#include "platui/widgets.h"
#include "preferences_dlg.h"

namespace wstest {
namespace {

using platui::Control;

class PreferencesSearch : public WorkspaceTest {};

TEST_F(PreferencesSearch, SearchPutsTheChosenControllerIntoTheAddressAndTheLightFollows) {
  std::filesystem::copy_file(std::string(ZVK_STUB_DIR) + "/SearchStubPlain.so", prog_ + "/Nesklar.so");
  ASSERT_TRUE(Start());
  plat::DynamicLibrary lib;
  ASSERT_TRUE(lib.Load(prog_ + "/Nesklar.so")) << lib.Error();
  std::vector<unsigned char> rec(178, 0);
  rec[0] = 0x3;
  std::memcpy(&rec[2], "010.001.002.003", 15);
  std::memcpy(&rec[18], "00A0B0000009", 12);
  std::memcpy(&rec[34], "CELL", 4);
  std::memcpy(&rec[98], "QXW2", 4);
  std::memcpy(&rec[162], "10.1.2.3", 8);
  lib.Get<void (*)(const void*, std::size_t, std::size_t)>("StubSetTable")(rec.data(), 1, 178);

  core::ProgramSettings settings(ini_);
  ws::PreferencesSheet sheet(settings, {}, {"COM1"});
  ws::CPreferencesDlg dlg(sheet, nullptr);
  auto* address = Control<QLineEdit>(&dlg, 1071);
  auto* tcp = Control<QRadioButton>(&dlg, 1007);
  auto* search = Control<QPushButton>(&dlg, 2020);
  ASSERT_TRUE(address && tcp && search);
  EXPECT_FALSE(dlg.AddressAnswers());
  // The search dialog: the controller is picked and OK pressed.
  QTimer::singleShot(100, &dlg, [&] {
    auto& s = dlg.Search();
    auto* list = Control<QTreeWidget>(&s, 2018);
    if (list && list->topLevelItemCount() == 1) list->topLevelItem(0)->setSelected(true);
    Control<QPushButton>(&s, 1)->click();
    if (s.isVisible()) s.reject();
  });
  search->click();
  EXPECT_EQ(address->text(), "10.1.2.3");
  EXPECT_TRUE(tcp->isChecked());
  EXPECT_TRUE(dlg.AddressAnswers());
  address->setText("10.1.2.4");
  EXPECT_FALSE(dlg.AddressAnswers());
}

}  // namespace
}  // namespace wstest
