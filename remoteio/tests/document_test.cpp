/*
 * Checks how a configuration document places modules in the word ranges 0-255, loads and saves
 * them, and keeps its modified flag. A test that needs records builds them with Mod, usually
 * places them with Put and reads them back through GetModule. The fixture collects message texts
 * in boxes, which grows during a test, so the order of calls decides the index of a text; answer
 * sets the button a box returns. The file tests compare records, INI text and the binary image
 * beside the project file.
 */
#include "remoteio/document.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include <plat/ini.h>

#include "remoteio/catalog.h"
#include "file_damage.h"
#include "rio_fixture.h"

namespace {

using riotest::CatalogFixture;
using namespace rio;

using DocumentTest = CatalogFixture;

// A start of -1 means unset and lets AllocateIO search from the code's default start. A geometry
// that yields no record throws, so a bad argument ends the test before a null pointer is used.
ModulePtr Mod(int code, int in, int inw, int out, int outw, int iw = -1, int ow = -1) {
  ModulePtr m = NewModuleByCode(code, in, inw, out, outw);
  if (!m) throw std::runtime_error("geometry out of bounds");
  m->iwStart = iw;
  m->owStart = ow;
  return m;
}

// Callers pass a temporary, so a refused record is out of their reach. Tests that inspect or retry
// one call AllocateIO themselves.
bool Put(CQJVKonfDoc& doc, int slot, ModulePtr m) { return doc.AllocateIO(slot, m); }

// The pairs 0/1, 63/64, 127/128 and 152/153 sit on the borders where the start changes.
TEST(DefaultStart, ByCode) {
  struct Case {
    int code, start;
  } cases[] = {{0, 128}, {1, 0}, {63, 0}, {64, 32}, {127, 32}, {128, 64}, {152, 64}, {153, 128}, {-1, 128}, {208, 128}};
  for (const Case& c : cases) EXPECT_EQ(DefaultStart(c.code), c.start) << c.code;
}

TEST_F(DocumentTest, ResetTakesTheCatalogueDefaults) {
  CQJVKonfDoc doc;
  EXPECT_EQ(doc.sysParams[0], 0x10);
  EXPECT_EQ(doc.traceParams[0], 0xff);
  EXPECT_EQ(doc.forceMode, 2);
  EXPECT_EQ(doc.GetModule(0), nullptr);
  EXPECT_EQ(doc.GetModule(48), nullptr);
  EXPECT_EQ(doc.GetModule(-1), nullptr);
}

TEST_F(DocumentTest, AllocationFollowsCollisions) {
  CQJVKonfDoc doc;
  ASSERT_TRUE(Put(doc, 0, Mod(10, 16, 1, 0, 0)));
  ASSERT_TRUE(Put(doc, 1, Mod(10, 16, 1, 0, 0)));
  // Sixteen one-bit inputs fill one word. Both modules want word 0, so the second moves to 1.
  EXPECT_EQ(doc.GetModule(0)->iwStart, 0);
  EXPECT_EQ(doc.GetModule(1)->iwStart, 1);
  EXPECT_EQ(doc.GetModule(1)->owStart, -1);  // no output words: unset
  // A given free start stays; a colliding one moves behind the module it meets.
  ASSERT_TRUE(Put(doc, 2, Mod(10, 32, 1, 0, 0, 10)));
  EXPECT_EQ(doc.GetModule(2)->iwStart, 10);
  ASSERT_TRUE(Put(doc, 3, Mod(10, 16, 1, 0, 0, 11)));
  EXPECT_EQ(doc.GetModule(3)->iwStart, 12);
  // The arguments are the slot to leave out, the first word and the word count. Slot 2 holds 32
  // bits in words 10 and 11, so end is 12, the first word behind it.
  Collision c = doc.FindIWCollision(-1, 11, 1);
  EXPECT_EQ(c.slot, 2);
  EXPECT_EQ(c.end, 12);
  EXPECT_EQ(doc.FindIWCollision(2, 11, 1).slot, -1);
  EXPECT_TRUE(doc.IsModified());
  // Replacing a slot's module frees the old place.
  ASSERT_TRUE(Put(doc, 0, Mod(10, 16, 1, 0, 0)));
  // Word 0 counts as free only if slot 0's old record is left out of the search; otherwise the new
  // one would land on word 2.
  EXPECT_EQ(doc.GetModule(0)->iwStart, 0);
}

TEST_F(DocumentTest, AllocationWrapsAndRefuses) {
  CQJVKonfDoc doc;
  // Code 208 starts at 128; words 128-255 taken: the search wraps to 0.
  ASSERT_TRUE(Put(doc, 0, Mod(208, 64, 32, 0, 0, 128)));
  // 64 inputs of 32 bits are 128 words and fill 128-255. The next module also starts at 128, and
  // moving behind slot 0 would put it at 256.
  ASSERT_TRUE(Put(doc, 1, Mod(208, 1, 16, 0, 0)));
  EXPECT_EQ(doc.GetModule(1)->iwStart, 0);
  // A start from outside that would run past word 255 is not free either.
  ASSERT_TRUE(Put(doc, 2, Mod(20, 0, 0, 4, 16, -1, 254)));
  // Four words from 254 would end at 257.
  EXPECT_EQ(doc.GetModule(2)->owStart, 0);
  // Nothing free: refused, the slot keeps its module, the caller keeps the record.
  ASSERT_TRUE(Put(doc, 3, Mod(10, 127, 1, 0, 0)));
  ModulePtr big = Mod(10, 127, 64, 0, 0);  // 508 words
  EXPECT_FALSE(doc.AllocateIO(3, big));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->iwStart, -1);
  // The earlier module's 127 bits round up to 8 words.
  EXPECT_EQ(doc.GetModule(3)->iwWords, 8);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Cannot insert module, no free IW available.");
  ModulePtr wide = Mod(10, 0, 0, 64, 64);  // 256 output words
  ASSERT_TRUE(Put(doc, 4, Mod(20, 0, 0, 1, 16, -1, 200)));
  // 256 words need the whole range, so the few output words of slots 2 and 4 are enough to refuse
  // it.
  EXPECT_FALSE(doc.AllocateIO(5, wide));
  EXPECT_EQ(boxes.back(), "Cannot insert module, no free OW available.");
  EXPECT_EQ(doc.GetModule(5), nullptr);
  EXPECT_FALSE(doc.AllocateIO(48, wide));
  ModulePtr none;
  EXPECT_FALSE(doc.AllocateIO(0, none));
}

TEST_F(DocumentTest, FullRangeAfterWrap) {
  CQJVKonfDoc doc;
  // Inputs 0-63 and 64-255 used: a one-word module starting at 32 finds nothing after wrapping.
  ASSERT_TRUE(Put(doc, 0, Mod(10, 64, 16, 0, 0, 0)));
  ASSERT_TRUE(Put(doc, 1, Mod(10, 127, 16, 0, 0, 64)));
  ASSERT_TRUE(Put(doc, 2, Mod(10, 65, 16, 0, 0, 191)));
  ModulePtr m = Mod(70, 1, 1, 0, 0);
  // The three modules hold 64, 127 and 65 words, together 256. The search must stop after one
  // round, and the refusal must leave m usable for the second try.
  EXPECT_FALSE(doc.AllocateIO(3, m));
  doc.RemoveModule(1);
  EXPECT_TRUE(doc.AllocateIO(3, m));
  // From 32 the search meets slot 0, which ends at 64, the first word freed with slot 1.
  EXPECT_EQ(doc.GetModule(3)->iwStart, 64);
}

TEST_F(DocumentTest, PneumaticInterfaceEndsTheTerminal) {
  CQJVKonfDoc doc;
  for (int n = 0; n <= 6; ++n) ASSERT_TRUE(Put(doc, n, Mod(10, 1, 1, 0, 0)));
  // Placing code 70 replaces the record in slot 3 and also empties the slots behind it.
  ASSERT_TRUE(Put(doc, 3, Mod(70, 0, 0, 0, 0)));
  for (int n = 0; n <= 3; ++n) EXPECT_NE(doc.GetModule(n), nullptr) << n;
  for (int n = 4; n <= 6; ++n) EXPECT_EQ(doc.GetModule(n), nullptr) << n;
  EXPECT_TRUE(doc.RemoveModule(3));
  EXPECT_FALSE(doc.RemoveModule(3));
}

TEST_F(DocumentTest, PasteMovesOnlyCollidingStarts) {
  CQJVKonfDoc doc;
  ASSERT_TRUE(Put(doc, 0, Mod(20, 0, 0, 16, 1, -1, 3)));
  std::string text = ClipboardText(*doc.GetModule(0));
  // The text carries the original start 3, which slot 0 still uses, so the pasted record moves to
  // 4.
  ASSERT_TRUE(doc.PasteModule(1, text));
  EXPECT_EQ(doc.GetModule(1)->owStart, 4);
  EXPECT_EQ(FormatParamBytes(*doc.GetModule(1)), FormatParamBytes(*doc.GetModule(0)));
  EXPECT_FALSE(doc.PasteModule(2, "garbage"));
  EXPECT_EQ(doc.GetModule(2), nullptr);
}

TEST_F(DocumentTest, LoadGivesDefaultStartsAndReportsCollisions) {
  std::string file = Path("Project.ZQ4");
  // An IO line holds code, input count and width, output count and width, input start, output
  // start and comment. Slot 1 gets input word 32 from its code, the word slot 2 names; slot 5
  // names output word 128, which slot 0 gets by default.
  riotest::Spit(file,
                "[PROJECT]\nTARGET=QXWX\n[QXWX_IO]\n"
                "IO_0=208,1,8,1,8,-1,-1,\"node\"\nPARAM_0=01 02\nIDLE_0=5\nFAIL_0=x\n"
                "IO_1=64,16,1,0,0,-1,-1,\"\"\n"
                "IO_2=10,16,1,0,0,32,-1,\"\"\n"
                "IO_3=garbage\n"
                "IO_5=20,0,0,16,1,-1,128,\"\"\n"
                "SYS_DATA=01 02 03\n");
  CQJVKonfDoc doc;
  ASSERT_TRUE(doc.Open(file));
  // Filling in default starts during loading must not count as a change.
  EXPECT_FALSE(doc.IsModified());
  ASSERT_NE(doc.GetModule(0), nullptr);
  EXPECT_EQ(doc.GetModule(0)->iwStart, 128);
  EXPECT_EQ(doc.GetModule(0)->owStart, 128);
  EXPECT_EQ(doc.GetModule(0)->comment, "node");
  EXPECT_EQ(doc.GetModule(0)->params[1], 2);
  EXPECT_EQ(doc.GetModule(0)->Output(0)->idleValue, 5);
  EXPECT_FALSE(doc.GetModule(0)->Output(0)->failSet);
  EXPECT_EQ(doc.GetModule(1)->iwStart, 32);
  // Slot 2 collides with slot 1 and stays where the file put it; so does slot 5 with slot 0.
  EXPECT_EQ(doc.GetModule(2)->iwStart, 32);
  // An unreadable line leaves its slot empty without a box, and later slots still load.
  EXPECT_EQ(doc.GetModule(3), nullptr);
  EXPECT_EQ(doc.GetModule(5)->owStart, 128);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Module #2 collides with module #1 in the IW range. Please modify the configuration.");
  EXPECT_EQ(boxes[1], "Module #5 collides with module #0 in the OW range. Please modify the configuration.");
  EXPECT_EQ(doc.sysParams[2], 3);
  EXPECT_EQ(doc.traceParams[0], 0xff);  // absent: the catalogue default stays
}

TEST_F(DocumentTest, SaveWritesTheSectionAndTheImage) {
  std::string file = Path("Project.ZQ4");
  // The new document has no module in slot 7, so the old IO_7 key must vanish while the other
  // sections survive.
  riotest::Spit(file, "[PROJECT]\nTARGET=QXWX\n[QXWX_IO]\nIO_7=1,1,1,1,1,1,1,\"old\"\n[MODULES]\nSRC_0=a\n");
  CQJVKonfDoc doc;
  ASSERT_TRUE(Put(doc, 0, Mod(208, 1, 8, 1, 8)));
  ASSERT_TRUE(Put(doc, 1, Mod(20, 0, 0, 3, 8)));
  // An unset value between two set ones is written as 0,x,0, so each output keeps its place in the
  // list.
  doc.GetModule(1)->Output(1)->idleSet = false;
  doc.GetModule(1)->comment = "out";
  doc.sysParams[0] = 0xab;
  ASSERT_TRUE(doc.Save(file));
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(doc.IsModified());
  // Node with 4 parameter bytes, the output module with 2 (the catalogue's counts).
  EXPECT_EQ(riotest::Slurp(Path("QXWQJV.BIN")).size(), 1137u + 4 + 4 + 4 + 2);
  // Python's INI reader sees exactly the keys of the used slots and the rest of the file intact.
  std::string out;
  // configparser lowercases option names by default; replacing optionxform keeps the keys as
  // written.
  riotest::Shell(riotest::Python() + " -c " +
                     riotest::Quote("import configparser,sys\nc=configparser.RawConfigParser()\n"
                                    "c.optionxform=str\nc.read(sys.argv[1])\n"
                                    "print(list(c['QXWX_IO'].items()))\nprint(c['MODULES']['SRC_0'])") +
                     " " + riotest::Quote(file),
                 &out);
  EXPECT_EQ(out,
            "[('IO_0', '208,1,8,1,8,128,128,\"\"'), ('PARAM_0', '00'), ('IDLE_0', '0'), ('FAIL_0', '0'), "
            "('IO_1', '20,0,0,3,8,-1,0,\"out\"'), ('PARAM_1', '00'), ('IDLE_1', '0,x,0'), ('FAIL_1', '0,0,0'), "
            "('SYS_DATA', 'ab 20'), ('TRACE_PARAMS', 'ff')]\na\n");
  // Read back, the records are the same.
  CQJVKonfDoc again;
  ASSERT_TRUE(again.Open(file));
  for (int n = 0; n < 2; ++n) EXPECT_EQ(ClipboardText(*again.GetModule(n)), ClipboardText(*doc.GetModule(n)));
  EXPECT_EQ(again.GetModule(2), nullptr);
}

TEST_F(DocumentTest, SaveAsksOnARuleViolation) {
  std::string file = Path("Project.ZQ4");
  riotest::Spit(file, "[QXWX_IO]\nIO_0=208,1,8,1,8,-1,-1,\"\"\n");
  CQJVKonfDoc doc;
  ASSERT_TRUE(Put(doc, 0, Mod(208, 1, 8, 1, 8)));
  ASSERT_TRUE(Put(doc, 2, Mod(10, 8, 1, 0, 0)));  // a gap
  // Cancel must leave both files untouched and the document modified. The same save answered with
  // OK goes through despite the gap.
  answer = plat::IDCANCEL;
  EXPECT_FALSE(doc.Save(file));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "The configuration may not contain any gaps.");
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "IO_2"), "");
  EXPECT_FALSE(riotest::Slurp(Path("QXWQJV.BIN")).size());
  EXPECT_TRUE(doc.IsModified());
  answer = plat::IDOK;
  EXPECT_TRUE(doc.Save(file));
  EXPECT_EQ(plat::GetProfileString(file, "QXWX_IO", "IO_2"), "10,8,1,0,0,0,-1,\"\"");
  EXPECT_EQ(riotest::Slurp(Path("QXWQJV.BIN")).size(), 1137u + 4 + 4 + 4 + 4 + 64);  // slot 1 empty
}

TEST_F(DocumentTest, AFailedImageWriteFailsTheSave) {
  std::string dir = Path("ro");
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  std::string file = dir + "/x.qjv";
  CQJVKonfDoc doc;
  ASSERT_TRUE(Put(doc, 0, Mod(208, 1, 8, 1, 8)));
  // A folder under the image's name blocks the write whatever rights the test runs with.
  ASSERT_EQ(::mkdir((dir + "/QXWQJV.BIN").c_str(), 0755), 0);  // the image cannot be written
  EXPECT_FALSE(doc.Save(file));
  EXPECT_TRUE(doc.IsModified());
}

// The section and the image are one save: a file of the two that cannot be replaced leaves both
// as they were, and the box names it, the reason and that neither changed.
TEST_F(DocumentTest, ASaveOneOfWhoseFilesCannotBeReplacedChangesNeither) {
  struct Case {
    const char* what;
    const char* refused;
    bool folder;
  } const cases[] = {{"a read-only image", "QXWQJV.BIN", false},
                     {"a folder in the image's place", "QXWQJV.BIN", true},
                     {"a read-only project file", "Project.ZQ4", false}};
  const std::string file = Path("Project.ZQ4"), image = Path("QXWQJV.BIN");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier round can leave a folder here, which would stop the image from being written
    // anew.
    std::filesystem::remove_all(image);
    ::chmod(file.c_str(), 0644);
    riotest::Spit(file, "[PROJECT]\r\nTARGET=QXWX\r\n[QXWX_IO]\r\nIO_0=208,1,8,1,8,-1,-1,\"\"\r\n");
    riotest::Spit(image, "old image");
    CQJVKonfDoc doc;
    ASSERT_TRUE(Put(doc, 0, Mod(208, 1, 8, 1, 8)));
    ASSERT_TRUE(Put(doc, 1, Mod(20, 0, 0, 3, 8)));
    const std::string fileBefore = riotest::Slurp(file);
    const std::string refused = Path(c.refused);
    if (c.folder) {
      std::filesystem::remove(refused);
      std::filesystem::create_directory(refused);
    } else {
      ::chmod(refused.c_str(), 0444);
    }
    boxes.clear();
    bool saved;
    {
      // Mode 0444 does not stop a process running as root, so the save runs within this guard's
      // scope, which ends before the checks.
      zvktest::NoFileOverride asUser;
      saved = doc.Save(file);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(riotest::Slurp(file), fileBefore);
    // In the folder case the setup removed the old image, so there are no bytes to compare.
    if (!c.folder) {
      EXPECT_EQ(riotest::Slurp(image), "old image");
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("'" + refused + "'"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("None of the files of this save was changed."), std::string::npos) << boxes[0];
    ::chmod(refused.c_str(), c.folder ? 0755 : 0644);
  }
}

TEST_F(DocumentTest, OnlineNeverReportsModified) {
  CQJVKonfDoc doc;
  ASSERT_TRUE(Put(doc, 0, Mod(208, 1, 8, 1, 8)));
  EXPECT_TRUE(doc.IsModified());
  doc.SetOnline(true);
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(DocumentTest, DefaultSettings) {
  CQJVKonfDoc doc;
  ASSERT_TRUE(Put(doc, 0, Mod(10, 8, 1, 0, 0, 40)));
  ASSERT_TRUE(Put(doc, 1, Mod(20, 0, 0, 2, 8, -1, 9)));
  doc.GetModule(1)->Output(0)->idleSet = false;
  doc.GetModule(1)->Output(1)->failValue = 3;
  doc.GetModule(0)->params[5] = 9;
  doc.sysParams[0] = 0;
  // The choices not switched off stay on, so this call resets module and system parameters but
  // keeps the starts and the cleared idle flag.
  CQJVKonfDoc::DefaultChoice some;
  some.mapping = false;
  some.idleFail = false;
  doc.DefaultSettings(some);
  EXPECT_EQ(doc.GetModule(0)->iwStart, 40);
  EXPECT_EQ(doc.GetModule(0)->params[0], 0x0a);
  EXPECT_EQ(doc.GetModule(0)->params[5], 0);
  EXPECT_FALSE(doc.GetModule(1)->Output(0)->idleSet);
  EXPECT_EQ(doc.sysParams[0], 0x10);
  doc.DefaultSettings({});
  EXPECT_EQ(doc.GetModule(0)->iwStart, 0);
  EXPECT_EQ(doc.GetModule(1)->owStart, 0);
  EXPECT_TRUE(doc.GetModule(1)->Output(0)->idleSet);
  EXPECT_EQ(doc.GetModule(1)->Output(1)->failValue, 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DocumentTest, UploadedDiagnosisOnlyForTheSameGeometry) {
  CQJVKonfDoc doc;
  ASSERT_TRUE(Put(doc, 0, Mod(20, 0, 0, 2, 8)));
  ASSERT_TRUE(Put(doc, 1, Mod(20, 0, 0, 2, 8)));
  // Placing the modules set the flag; clearing it lets the later check show a change made by the
  // upload.
  doc.SetModified(false);
  std::array<ModulePtr, kSlots> up;
  up[0] = Mod(20, 0, 0, 2, 8);
  up[0]->diagnosis[1] = 7;
  up[0]->Output(1)->diagnosis = 3;
  // Three outputs against the document's two: the diagnosis is not taken, yet the uploaded record
  // is consumed like the matching one.
  up[1] = Mod(20, 0, 0, 3, 8);
  up[1]->diagnosis[0] = 1;
  doc.TakeUploadedDiagnosis(up);
  EXPECT_EQ(doc.GetModule(0)->diagnosis[1], 7);
  EXPECT_EQ(doc.GetModule(0)->Output(1)->diagnosis, 3);
  EXPECT_EQ(doc.GetModule(1)->diagnosis[0], 0);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_FALSE(up[0]);
  EXPECT_FALSE(up[1]);
  doc.SetModified(false);
  std::array<ModulePtr, kSlots> same;
  // Taking over values the document already has must not set the flag.
  same[0] = CloneModule(*doc.GetModule(0));
  same[0]->diagnosis[1] = 7;
  same[0]->Output(1)->diagnosis = 3;
  doc.TakeUploadedDiagnosis(same);
  EXPECT_FALSE(doc.IsModified());
}

// Slash and backslash both end the folder part; without either, the bare image name is returned.
TEST(ImagePath, BesideTheDocument) {
  EXPECT_EQ(ImagePathFor("/p/x/Project.ZQ4"), "/p/x/QXWQJV.BIN");
  EXPECT_EQ(ImagePathFor("C:\\p\\a.qjv"), "C:\\p\\QXWQJV.BIN");
  EXPECT_EQ(ImagePathFor("a.qjv"), "QXWQJV.BIN");
}

}  // namespace

namespace {

using DocumentReport = riotest::CatalogFixture;

// The result is the number of the broken rule, or 0. A box appears in both cases.
TEST_F(DocumentReport, CheckAndReportShowsTheRuleOrOk) {
  rio::CQJVKonfDoc doc;
  EXPECT_EQ(doc.CheckAndReport(), 4084);
  rio::ModulePtr node = rio::NewModuleByCode(208, 1, 8, 1, 8);
  ASSERT_TRUE(doc.AllocateIO(0, node));
  EXPECT_EQ(doc.CheckAndReport(), 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "The configuration is empty.");
  EXPECT_EQ(boxes[1], "The configuration is ok.");
}

}  // namespace
