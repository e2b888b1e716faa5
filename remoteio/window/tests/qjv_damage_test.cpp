// The remote-I/O configuration window under every damage of its two files (the project file that
// holds its section, and the controller image beside it), through the window's road: open, a
// module pasted, save, close, open again.
#include <filesystem>
#include <string>
#include <tuple>

#include "file_damage.h"
#include "fixture.h"
#include "remoteio/module.h"
#include "riowindow/qjv_document.h"

namespace wstest {
namespace {

using zvktest::Damage;

// A remote-I/O project with a module in slot 1 (and the lines given in its section), opened.
class RioProject : public WorkspaceTest {
 protected:
  void StartOnRio(const char* key = nullptr, const char* value = nullptr) {
    std::filesystem::create_directories(prog_ + "/QJV");
    std::filesystem::copy_file(std::string(ZVK_PROGRAM_DIR) + "/QJV/QJV_GB.INI", prog_ + "/QJV/QJV_GB.INI");
    ASSERT_TRUE(Start());
    MakeProject("Rio", "Remote", "QXWX");
    plat::WriteProfileString(ProjectFile("Rio"), "QXWX_IO", "IO_1", "10,8,1,0,0,3,-1,\"in\"");
    if (key) plat::WriteProfileString(ProjectFile("Rio"), "QXWX_IO", key, value);
    ASSERT_TRUE(app_->OpenProject("Rio"));
  }
};

class QjvDamage : public RioProject, public ::testing::WithParamInterface<std::tuple<const char*, Damage>> {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    StartOnRio();
  }
  // The boxes since the last Clear: statements and questions apart.
  std::vector<std::string> Said() const { return Pick(false); }
  std::vector<std::string> Asked() const { return Pick(true); }
  void Clear() {
    boxes_.texts.clear();
    boxes_.flags.clear();
    boxes_.captions.clear();
  }
  // The document on the project file as the window opens it (the project's type is read from
  // the file itself, which the damage may have spoilt: the document is made here).
  std::unique_ptr<ws::CQJVDoc> Open() {
    auto doc = std::make_unique<ws::CQJVDoc>(*app_);
    if (!doc->Load(ProjectFile("Rio"))) return nullptr;
    return doc;
  }

 private:
  std::vector<std::string> Pick(bool questions) const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < boxes_.texts.size(); ++i)
      if (((boxes_.flags[i] & 0xF) == plat::MB_YESNO) == questions) out.push_back(boxes_.texts[i]);
    return out;
  }
};

TEST_P(QjvDamage, NothingLostWithoutAWord) {
  const auto [name, damage] = GetParam();
  const std::string folder = projects_ + "/Rio", file = folder + "/" + name;
  const bool projectFile = std::string(name) == "Project.ZQ4";
  const std::string pasted = rio::ClipboardText(*rio::ParseModuleLine("10,8,1,0,0,3,-1,\"pasted\""));
  {
    zvktest::FileDamage d(damage, file);
    if (!d.Why().empty()) GTEST_SKIP() << d.Why();
    Clear();
    std::unique_ptr<ws::CQJVDoc> doc = Open();
    ASSERT_NE(doc, nullptr);
    // Opening: a project file not read whole is said once, with the reason.
    const auto opened = zvktest::BoxesNaming(Said(), file);
    const bool spoiled = projectFile && zvktest::SpoilsBytes(damage) && damage != Damage::kEmpty;
    EXPECT_EQ(opened.size(), spoiled ? 1u : 0u) << testing::PrintToString(boxes_.texts);
    ASSERT_TRUE(doc->Model().PasteModule(2, pasted));
    doc->Model().SetModified(true);

    // The first save: a file not read whole is asked about (No writes nothing); a file that
    // does not take the write is named with the reason, and the change stays unsaved.
    Clear();
    // No to replacing a file not read whole; OK to a configuration that starts anew (an empty
    // file holds none, and the pasted module leaves a gap).
    boxes_.answers = {spoiled ? plat::IDNO : plat::IDOK};
    doc->Save(doc->Path());
    // The image is made from the configuration: a damaged one is made again; an empty project
    // file takes the section.
    const bool regenerated = (!projectFile && zvktest::SpoilsBytes(damage) && damage != Damage::kMode000) ||
                             (projectFile && damage == Damage::kEmpty);
    if (spoiled) {
      ASSERT_EQ(zvktest::BoxesNaming(Asked(), file).size(), 1u) << testing::PrintToString(boxes_.texts);
      EXPECT_NE(Asked()[0].find("Project.ZQ4.kept'"), std::string::npos) << Asked()[0];
      EXPECT_TRUE(Said().empty()) << testing::PrintToString(Said());
    } else if (regenerated) {
      EXPECT_TRUE(zvktest::BoxesNaming(boxes_.texts, file).empty()) << testing::PrintToString(boxes_.texts);
    } else {
      // One box of the write that failed (the project file first, when the folder refuses both),
      // claiming no more than that.
      std::vector<std::string> failed;
      for (const std::string& b : Said())
        if (b.find("could not be written: ") != std::string::npos) failed.push_back(b);
      ASSERT_EQ(failed.size(), 1u) << testing::PrintToString(boxes_.texts);
      EXPECT_EQ(failed[0].find("not saved"), std::string::npos) << failed[0];
      if (damage != Damage::kReadOnlyFolder && damage != Damage::kFullDisk) {
        EXPECT_NE(failed[0].find(file), std::string::npos) << failed[0];
      }
    }
    EXPECT_LE(zvktest::BoxesNaming(boxes_.texts, file).size(), 1u);
    EXPECT_EQ(doc->IsModified(), !regenerated);
    if (doc->IsModified()) {
      boxes_.answers = {plat::IDCANCEL};
      EXPECT_FALSE(doc->SaveModified()) << "Cancel keeps the window";
    }

    d.Undo();
    if (!regenerated) {
      EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, Said(), Asked()));
    }

    // The damage mended, the next save goes through; a file not read whole is kept, named.
    if (doc->IsModified()) {
      Clear();
      boxes_.answers = {spoiled ? plat::IDYES : plat::IDOK, plat::IDOK};
      doc->Save(doc->Path());
      EXPECT_FALSE(doc->IsModified()) << testing::PrintToString(boxes_.texts);
      EXPECT_TRUE(zvktest::BoxesNaming(Said(), file).empty()) << testing::PrintToString(Said());
      if (spoiled) {
        EXPECT_TRUE(zvktest::NothingLostWithoutAWord(d, Said(), Asked()));
      }
    }
    EXPECT_TRUE(doc->SaveModified());
  }

  // Opened again: the pasted module is there, and nothing more is said of the file.
  Clear();
  std::unique_ptr<ws::CQJVDoc> again = Open();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(zvktest::BoxesNaming(boxes_.texts, file).empty()) << testing::PrintToString(boxes_.texts);
  ASSERT_NE(again->Model().GetModule(2), nullptr);
  EXPECT_EQ(again->Model().GetModule(2)->comment, "pasted");
  // The image is the configuration's.
  ASSERT_TRUE(again->Model().WriteImage(root_ + "/image.bin"));
  EXPECT_EQ(ReadFile(folder + "/QXWQJV.BIN"), ReadFile(root_ + "/image.bin"));
}

INSTANTIATE_TEST_SUITE_P(DamageTable, QjvDamage,
                         ::testing::Combine(::testing::Values("Project.ZQ4", "QXWQJV.BIN"),
                                            ::testing::ValuesIn(zvktest::kAllDamages)),
                         zvktest::FileDamageRowName);


// Rows of lines of the section that are no records (the file itself read whole): the opening
// names the file and the line, the configuration shows the rest, and the section is replaced
// only after the user agreed, the file then kept in a file of its own that the question names.
// The project's other writes go on meanwhile.
struct LineRow {
  const char* name;
  const char* key;
  const char* value;
};
constexpr LineRow kLineRows[] = {
    {"NoModuleLine", "IO_1", "this is not a module line"},
    {"SlotWithoutModule", "PARAM_5", "01 02"},
    {"NoKeyOfTheConfiguration", "COMMENT", "hand-written"},
};

class QjvLineDamage : public RioProject, public ::testing::WithParamInterface<LineRow> {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    StartOnRio(GetParam().key, GetParam().value);
  }
};

TEST_P(QjvLineDamage, NothingLostWithoutAWord) {
  const LineRow row = GetParam();
  const std::string file = ProjectFile("Rio");
  const std::string line = std::string(row.key) + "=" + row.value;
  auto doc = std::make_unique<ws::CQJVDoc>(*app_);
  boxes_.texts.clear();
  boxes_.flags.clear();
  ASSERT_TRUE(doc->Load(file));
  // Said once at the opening: the file and the line.
  ASSERT_EQ(boxes_.texts.size(), 1u) << testing::PrintToString(boxes_.texts);
  EXPECT_NE(boxes_.texts[0].find("'" + file + "'"), std::string::npos) << boxes_.texts[0];
  EXPECT_NE(boxes_.texts[0].find(line + " ("), std::string::npos) << boxes_.texts[0];
  const bool slot1 = std::string(row.key) != "IO_1";
  EXPECT_EQ(doc->Model().GetModule(1) != nullptr, slot1);
  // The project's other writes go on.
  EXPECT_TRUE(core::GetProject().SetComment("other writes go on"));

  const std::string pasted = rio::ClipboardText(*rio::ParseModuleLine("10,8,1,0,0,4,-1,\"pasted\""));
  ASSERT_TRUE(doc->Model().PasteModule(2, pasted));
  doc->Model().SetModified(true);
  // No to replacing the section: nothing written, the change stays.
  boxes_.texts.clear();
  boxes_.flags.clear();
  boxes_.answers = {plat::IDNO};
  EXPECT_FALSE(doc->Save(doc->Path()));
  ASSERT_EQ(boxes_.texts.size(), 1u) << testing::PrintToString(boxes_.texts);
  EXPECT_EQ(boxes_.flags[0] & 0xF, static_cast<unsigned>(plat::MB_YESNO));
  EXPECT_NE(boxes_.texts[0].find("The section [QXWX_IO] was not read whole. Replace it with the configuration shown?"),
            std::string::npos)
      << boxes_.texts[0];
  EXPECT_NE(boxes_.texts[0].find("Project.ZQ4.kept'"), std::string::npos) << boxes_.texts[0];
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", row.key), row.value);
  EXPECT_FALSE(std::filesystem::exists(file + ".kept"));

  // Yes: the file as it was is kept, named; the section is written without the line.
  const std::string atYes = ReadFile(file);
  boxes_.texts.clear();
  boxes_.answers = {plat::IDYES, plat::IDOK};
  EXPECT_TRUE(doc->Save(doc->Path())) << testing::PrintToString(boxes_.texts);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(ReadFile(file + ".kept"), atYes);
  EXPECT_NE(atYes.find(line), std::string::npos);
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", row.key), "");
  EXPECT_EQ(core::GetProject().GetComment(), "other writes go on");
  // Asked once: the next save writes at once.
  doc->Model().SetModified(true);
  boxes_.texts.clear();
  boxes_.answers = {plat::IDOK};
  EXPECT_TRUE(doc->Save(doc->Path()));
  for (const std::string& b : boxes_.texts) EXPECT_EQ(b.find("Replace it"), std::string::npos) << b;

  // Opened again: the pasted module is there, and nothing is said of the file.
  auto again = std::make_unique<ws::CQJVDoc>(*app_);
  boxes_.texts.clear();
  ASSERT_TRUE(again->Load(file));
  EXPECT_TRUE(zvktest::BoxesNaming(boxes_.texts, file).empty()) << testing::PrintToString(boxes_.texts);
  ASSERT_NE(again->Model().GetModule(2), nullptr);
  EXPECT_EQ(again->Model().GetModule(2)->comment, "pasted");
}

INSTANTIATE_TEST_SUITE_P(DamageTable, QjvLineDamage, ::testing::ValuesIn(kLineRows),
                         [](const ::testing::TestParamInfo<LineRow>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace wstest
