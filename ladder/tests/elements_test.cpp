// Boxes fitted to their descriptions (pins, output records, stored bytes and letter code), the
// stored form of empty operands and of comments, and the drawing of coils, instances, invalid
// operands and box pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "editors/operand.h"
#include "ladder/bitmap.h"
#include "ladder/commands.h"
#include "ladder/editor.h"
#include "ladder/layout.h"
#include "ladder/metrics.h"
#include "ladder/pou_list.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;
using namespace ladder;

namespace {

struct ProjectHost : PouHost {
  std::map<std::string, std::string> modules;  // box name: description file
  bool ModuleFile(std::string_view operand, std::string& mfu, std::string& comment) const override {
    auto it = modules.find(std::string(operand));
    if (it == modules.end()) return false;
    mfu = it->second;
    comment = "module";
    return true;
  }
};

std::string Hex(const std::vector<uint8_t>& b) {
  std::string s;
  char t[4];
  for (uint8_t c : b) std::snprintf(t, sizeof t, "%02x ", c), s += t;
  if (!s.empty()) s.pop_back();
  return s;
}

std::string Bytes(const Element& e, const Host& host) {
  MemoryStream out;
  WriteContext ctx(out, host);
  EXPECT_TRUE(e.Write(ctx, false));
  return Hex(out.Bytes());
}

std::string Letters(const Element& e, const Host& host) {
  MemoryStream out;
  TextSink sink(out, host);
  e.EmitText(sink);
  return out.Text();
}

// A 2 x 2 picture of 24 bits: red, green over blue, white (rows stored bottom-up).
std::string SmallBmp() {
  std::string f(14 + 40, '\0');
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); };
  f[0] = 'B', f[1] = 'M';
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  put16(26, 1);
  put16(28, 24);
  const unsigned char rows[] = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0,    // blue, white
                                0, 0, 0xFF, 0, 0xFF, 0, 0, 0};         // red, green
  f.append(reinterpret_cast<const char*>(rows), sizeof rows);
  put32(2, static_cast<uint32_t>(f.size()));
  return f;
}

struct Elements : ::testing::Test {
  void SetUp() override {
    editors::SetDisplayNotation(editors::kEnglish);
    dir = zvktest::ScratchDir("ladder_elements_");
    fs::create_directories(dir);
    std::ofstream(dir / "CZ0B05V1.MFU") << "[MODULE]\nINFO_GB=Mixer\nFU32_GB=Speed\nFU33_GB=Time\n"
                                           "FU34_GB=Start\nFU35_GB=Stop\nFO32_GB=Running\n"
                                           "FO33_GB=Fault\nFO34_GB=Count\n";
    host.modules["CMP5"] = (dir / "CZ0B05V1.MFU").string();
    host.modules["CMP6"] = (dir / "missing.MFU").string();
    host.Descriptions().SetPictureFoldersForTesting({dir.string()});
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  ProjectHost host;
};

// A box as the insert commands make it: in the input tree with its power input empty, or
// below the coils with a first pin.
std::unique_ptr<Box> Inserted(const char* name, bool inTree, const Host& host) {
  ElementPtr e = LDCreateElement(kCmdInsertBox, inTree ? nullptr : std::make_unique<Operand>("???"),
                                 name, host);
  auto box = std::unique_ptr<Box>(static_cast<Box*>(e.release()));
  box->ApplyText(box->Name(), host);
  return box;
}

}  // namespace

TEST_F(Elements, BoxesTakePinsAndOutputsFromTheirDescriptions) {
  struct Case {
    const char* name;
    bool inTree;
    size_t pinCount;
    std::vector<const char*> pins;  // typed over the pins; nullptr keeps an empty slot
    size_t outputs;
    std::vector<const char*> outputTexts;
    const char* instance;
    const char* kop;
    const char* out;
  };
  const Case cases[] = {
      // The compare box: power at pin 0, the two values at IN2 and IN3.
      {">=", true, 3, {nullptr, "FW10", "V100"}, 0, {}, nullptr,
       "05 05 3a 3f 3f 3f 3b 00 01 04 4d 57 31 30 41 04 40 31 30 30 04 3a 3e 3d 3b 00 00 00 00 00 00 00",
       "(MW10>=@100)\r\n"},
      // Placeholders are symbols in both files: the compiler names the unfilled pin.
      {"<>", true, 3, {nullptr}, 0, {}, nullptr,
       "05 05 3a 3f 3f 3f 3b 00 01 05 3a 3f 3f 3f 3b 41 05 3a 3f 3f 3f 3b 04 3a 3c 3e 3b 00 00 00 00 00 00 00",
       "(:???;<>:???;)\r\n"},
      // A timer below the coils has its one input; its instance is its number.
      {"Timer", false, 1, {"V50"}, 0, {}, "T5",
       "05 02 54 35 41 03 40 35 30 06 40 54 49 4d 45 52 00 00 00 00 00 00 00",
       "sT5\r\nm@50\r\n"},
      {"Counter", true, 1, {nullptr}, 0, {}, "C3",
       "05 02 5a 33 40 08 40 43 4f 55 4e 54 45 52 00 00 00 00 00 00 00",
       "sZ3\r\n\r\n"},
      // A module call fitted to its description file: FU32-FU35 in, FO32-FO34 out, which the
      // reserved word after the records keeps (0x1070F) for a later open to fit by.
      {"CMP5", false, 4, {"FW1", "", "FW3", "I1.0"}, 2, {"FW7", ""}, nullptr,
       "05 05 3a 3f 3f 3f 3b 01 03 4d 57 31 01 00 01 03 4d 57 33 41 04 45 31 2e 30 02 63 35 "
       "02 00 00 03 4d 57 37 00 00 0f 07 01 00 00",
       "c5\r\nmMW1\r\nmO33\r\nmMW3\r\nmE1.0\r\nl(O33 qMW7)\r\n"},
      // A module without a readable description file gets the seven inputs and outputs.
      {"CMP6", false, 7, {"V1"}, 6, {}, nullptr, nullptr, "c6\r\nm@1\r\nm:???;\r\nm:???;\r\nm:???;\r\n"
                                                      "m:???;\r\nm:???;\r\nm:???;\r\n"},
      // An operator takes its arity.
      {"AND", false, 2, {"F1.0", "F1.1"}, 0, {}, nullptr, "02 01 04 4d 31 2e 30 41 04 4d 31 2e 31 02 40 75 00", "l(M1.0 uM1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto box = Inserted(c.name, c.inTree, host);
    ASSERT_EQ(box->Pins().size(), c.pinCount);
    for (size_t i = 0; i < c.pins.size() && i < box->Pins().size(); ++i) {
      if (!c.pins[i]) continue;
      auto& pin = box->Pins()[i];
      ASSERT_TRUE(pin && pin->IsOperand()) << i;
      static_cast<Operand&>(*pin).SetText(c.pins[i]);
    }
    EXPECT_EQ(box->Outputs().Size(), c.outputs);
    for (size_t k = 0; k < c.outputTexts.size(); ++k) box->Outputs().At(k)->SetOperand(c.outputTexts[k]);
    if (c.instance) box->SetInstance(c.instance);
    if (c.kop) {
      EXPECT_EQ(Bytes(*box, host), c.kop);
    }
    EXPECT_EQ(Letters(*box, host), c.out);
  }
}

TEST_F(Elements, ReadingFitsABoxToItsDescription) {
  // A timer stored with a second pin and a compare box stored with one: the program file
  // of a former version, brought in line on reading.
  for (const char* name : {"Timer", ">="}) {
    SCOPED_TRACE(name);
    Box stored(name, true);
    stored.Pins().push_back(nullptr);
    stored.Pins().push_back(std::make_unique<Operand>("MW1"));
    if (std::string(name) == ">=") stored.Pins().pop_back();
    MemoryStream file;
    WriteContext w(file, host);
    ASSERT_TRUE(stored.Write(w, true));
    MemoryStream in(file.Bytes());
    ReadContext r(in, host);
    uint8_t kind = 0;
    ASSERT_TRUE(r.U8(kind));
    ElementPtr e = LDReadElement(kind, &r);
    ASSERT_TRUE(e && e->Read(r));
    EXPECT_EQ(static_cast<Box&>(*e).Pins().size(), std::string(name) == ">=" ? 3u : 1u);
  }
}

TEST_F(Elements, TypingABoxNameRefitsIt) {
  auto box = Inserted("CMP5", false, host);
  EXPECT_EQ(box->ApplyText("Timer", host), 2);
  EXPECT_EQ(box->Pins().size(), 1u);
  EXPECT_EQ(box->Outputs().Size(), 0u);
  EXPECT_EQ(box->ApplyText("Timer", host), 1);  // nothing left to change
  EXPECT_TRUE(box->ShowsInstance(host));
  EXPECT_EQ(box->ApplyText("CMP5", host), 2);
  EXPECT_EQ(box->Pins().size(), 4u);
  EXPECT_EQ(box->Outputs().Size(), 2u);
  EXPECT_FALSE(box->ShowsInstance(host));  // a module description is a program
  EXPECT_FALSE(Inserted(">=", true, host)->ShowsInstance(host));
  EXPECT_TRUE(Inserted("Counter", true, host)->ShowsInstance(host));
}

TEST(StoredForms, EmptyOperandsStayEmptyAndOldFilesStillRead) {
  editors::SetDisplayNotation(editors::kEnglish);
  const Host& host = DefaultHost();
  Rung rung;
  rung.coils.Add("");
  EXPECT_EQ(Bytes(rung, host), "08 ff 00 01 00 00 00");
  Operand empty("");
  EXPECT_EQ(Bytes(empty, host), "01 00");
  // ":;" as former versions wrote it reads as the empty operand.
  MemoryStream in(std::vector<uint8_t>{0x02, ':', ';'});
  ReadContext r(in, host);
  Operand read("x");
  ASSERT_TRUE(read.Read(r));
  EXPECT_EQ(read.Text(), "");
}

TEST(StoredForms, CommentsAreStoredAndReadBackAsTyped) {
  editors::SetDisplayNotation(editors::kEnglish);
  struct Case {
    const char* comment;
    const char* operand;
    const char* stored;
  };
  const Case cases[] = {
      {"a (*b*) c", "X", "(*a (*b*) c*):X;"},
      {"(*x*)(*y (*z*)*)", "X", "(*(*x*)(*y (*z*)*)*):X;"},
      {"Lamp test (* open", "X", "(*Lamp test (* open*):X;"},
      {"a *) b", "X", "(*a *) b*):X;"},
      {"(*x*) *)", "X", "(*(*x*) *)*):X;"},
      {"ends in (", "X", "(*ends in (*):X;"},
      {"ends in *", "X", "(*ends in **):X;"},
      {")", "X", "(*)*):X;"},
      {"x*):S;", "T", "(*x*):S;*):T;"},
      {"before A1.0*)", "O1.0", "(*before A1.0*)*)A1.0"},
      {"to nothing *)", "", "(*to nothing *)*)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    const std::string stored = CommentedOperandToStored(c.comment, c.operand, DefaultHost());
    EXPECT_EQ(stored, c.stored);
    std::string comment, operand;
    CommentedOperandFromStored(stored, comment, operand, DefaultHost());
    EXPECT_EQ(comment, c.comment);
    EXPECT_EQ(operand, c.operand);
  }
  // What former versions wrote reads as it stands; a text that is no comment is the operand.
  const struct {
    const char* stored;
    const char* comment;
    const char* operand;
  } read[] = {{"(*a ( * b*):X;", "a ( * b", "X"}, {"(*open:X;", "", "(*open:X;"}, {":X;", "", "X"}};
  for (const auto& r : read) {
    std::string comment, operand;
    CommentedOperandFromStored(r.stored, comment, operand, DefaultHost());
    EXPECT_EQ(comment, r.comment) << r.stored;
    EXPECT_EQ(operand, r.operand) << r.stored;
  }
  // A long comment is cut to fit; the operand stays whole.
  std::string longComment(200, 'x');
  longComment += "(*" + std::string(100, 'y') + "*)";
  const std::string stored = CommentedOperandToStored(longComment, "X", DefaultHost());
  EXPECT_EQ(stored.size(), 255u);
  std::string comment, operand;
  CommentedOperandFromStored(stored, comment, operand, DefaultHost());
  EXPECT_EQ(operand, "X");
  EXPECT_EQ(comment, longComment.substr(0, comment.size()));
  EXPECT_EQ(comment.size(), 255u - 4 - 3);
}

namespace {
// Every text the recording painter drew, with its colour.
std::vector<std::string> Texts(const RecordingPainter& dc) {
  std::vector<std::string> out;
  for (const std::string& call : dc.CallsForTesting())
    if (call.rfind("text ", 0) == 0) out.push_back(call.substr(call.find(' ', 5) + 1));
  return out;
}
bool Drew(const RecordingPainter& dc, const std::string& piece) {
  for (const std::string& t : Texts(dc))
    if (t.find(piece) != std::string::npos) return true;
  return false;
}
}  // namespace

TEST_F(Elements, CoilLettersFollowTheLetterCode) {
  struct Case {
    uint32_t flags;
    const char* letter;  // drawn between the brackets
    const char* code;    // of the letter-code text
  };
  const Case cases[] = {{Coil::kIncDec, "\"D\"", "j"},
                        {Coil::kIncDec | Coil::kNegated, "\"I\"", "i"},
                        {Coil::kSetReset, "\"S\"", "s"},
                        {Coil::kSetReset | Coil::kNegated, "\"R\"", "r"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Rung rung;
    Coil& coil = rung.coils.Add("MW5");
    coil.SetFlags(c.flags, true);
    EXPECT_EQ(coil.Letters(), c.code);
    RecordingPainter dc;
    LayoutContext lc{dc, 14, 1, false, 1, 40, 600};
    DrawRung(rung, lc, 600, 0);
    EXPECT_TRUE(Drew(dc, c.letter));
  }
}

TEST_F(Elements, InstanceOnlyAboveFunctionBlocksThatAreNoPrograms) {
  RecordingPainter dc;
  LayoutContext lc{dc, 14, 1, false, 1, 40, 600};
  lc.host = &host;
  struct Case {
    const char* name;
    bool shown;
  };
  for (const Case& c : {Case{">=", false}, Case{"CMP5", false}, Case{"Timer", true}}) {
    SCOPED_TRACE(c.name);
    auto box = Inserted(c.name, true, host);
    box->SetInstance("INST9");
    dc.Clear();
    DrawBox(*box, lc, 300, 100, nullptr);
    EXPECT_EQ(Drew(dc, "\"INST9\""), c.shown);
    Hit hit;
    const bool onInstance = HitBox(*box, lc, (box->body.left + box->body.right) / 2, box->body.top - 3, hit) &&
                            hit.part == -1;
    EXPECT_EQ(onInstance, c.shown);
  }
}

TEST_F(Elements, InvalidOperandsAreDrawnRed) {
  RecordingPainter dc;
  LayoutContext lc{dc, 14, 1, false, 1, 40, 600};
  lc.host = &host;
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {{"I1.0", true},  {"FW10", true},    {"V100", true},  {"10s", true},
                        {"2.50s", true}, {"@I1.0", true},   {"I99.99", false}, {"???", false},
                        {"NOSUCH", false}, {"10ms", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(host.IsValidOperand(c.text), c.valid);
    Contact contact(c.text);
    dc.Clear();
    DrawContact(contact, lc, 200, 0);
    const std::string colour = c.valid ? "000000" : "0000FF";
    EXPECT_TRUE(Drew(dc, colour + " \"" + c.text + "\"")) << dc.CallsForTesting().front();
  }
  // A contact's NOP is no operand and no unknown symbol either; "nop" is a symbol.
  for (const char* nop : {"NOP", "nop"}) {
    EXPECT_FALSE(host.IsValidOperand(nop));
    Contact contact(nop);
    dc.Clear();
    DrawContact(contact, lc, 200, 0);
    EXPECT_TRUE(Drew(dc, std::string(nop) == "NOP" ? "000000 \"NOP\"" : "0000FF \"nop\"")) << nop;
  }
  // Without a host (the print preview of a file alone) nothing is judged.
  lc.host = nullptr;
  Contact contact("I99.99");
  dc.Clear();
  DrawContact(contact, lc, 200, 0);
  EXPECT_TRUE(Drew(dc, "000000 \"I99.99\""));
}

// An editor on a new program, laid out, with its one empty rung.
struct EmptyRungEditor {
  explicit EmptyRungEditor(const Host& host) : doc(host), window(&doc.Working()), editor(doc, window, clip) {
    window.ResetHeights(lc);
    rung = static_cast<Rung*>(doc.Working().GetAt(0)->root.get());
  }
  LadderDocument doc;
  NetworkListWindow window;
  EditorClipboard clip;
  LadderEditor editor;
  RecordingPainter dc;
  LayoutContext lc{dc, 14, 1, false, 1, 40, 600};
  Rung* rung = nullptr;
};

TEST_F(Elements, TextsTheFilesCannotHoldAreRefused) {
  EmptyRungEditor e(host);
  LadderEditor& editor = e.editor;
  LayoutContext& lc = e.lc;
  Rung* rung = e.rung;
  editor.SelectElement(0, Hit{rung, 0, false, {}, {}, -1});
  ASSERT_TRUE(editor.Execute(kCmdContact, lc));
  const Element* contact = editor.clipboard().select;
  ASSERT_TRUE(contact && contact->IsContact());
  editor.SelectElement(0, Hit{contact, 0, true, {}, {}, -1});
  ASSERT_TRUE(editor.ApplyText("I1.0", lc));
  EXPECT_TRUE(editor.Refusal().empty());
  for (const char* bad : {"a b;c", "two\nlines", "tab\there"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(editor.ApplyText(bad, lc));
    EXPECT_EQ(editor.Refusal(), std::string("Invalid address: ") + bad);
    EXPECT_EQ(static_cast<const Contact*>(contact)->Operand(), "I1.0");
  }
  // A blank is a symbol's own: taken.
  EXPECT_TRUE(editor.ApplyText("a b", lc));
  EXPECT_TRUE(editor.Refusal().empty());
}

TEST_F(Elements, ABoxNameTypedOverTheNameRefitsTheBox) {
  EmptyRungEditor e(host);
  LadderEditor& editor = e.editor;
  LayoutContext& lc = e.lc;
  Rung* rung = e.rung;
  editor.clipboard().SetInsertName(">");
  editor.SelectElement(0, Hit{rung, 0, false, {}, {}, -1});
  ASSERT_TRUE(editor.Execute(kCmdBox, lc));
  const auto* box = static_cast<const Box*>(editor.clipboard().select);
  ASSERT_TRUE(box && box->IsBox());
  EXPECT_EQ(box->Pins().size(), 3u);
  editor.SelectElement(0, Hit{box, kPartName, true, box->Name(), {}, -1});
  EXPECT_FALSE(editor.ApplyText("PUMP", lc));  // a compare box keeps a compare name
  EXPECT_EQ(box->Name(), ">");
  EXPECT_TRUE(editor.ApplyText("<=", lc));
  EXPECT_EQ(box->Name(), "<=");
  EXPECT_EQ(box->Pins().size(), 3u);
}

TEST(Bitmaps, PackedBitmapsAndFiles) {
  const std::string file = SmallBmp();
  const std::string packed = file.substr(14);
  BitmapPtr b = LDCreateDIB(packed.data(), packed.size());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width, 2);
  EXPECT_EQ(b->height, 2);
  EXPECT_EQ(b->At(0, 0), 0xFFFF0000u);  // top-down: red first
  EXPECT_EQ(b->At(1, 0), 0xFF00FF00u);
  EXPECT_EQ(b->At(0, 1), 0xFF0000FFu);
  EXPECT_EQ(b->At(1, 1), 0xFFFFFFFFu);
  EXPECT_FALSE(LDCreateDIB(packed.data(), 39));                  // shorter than the header
  EXPECT_FALSE(LDCreateDIB(packed.data(), packed.size() - 1));   // shorter than the image
  MemoryStream bm(file.data(), file.size());
  EXPECT_TRUE(LDReadBitmap(bm));
  std::string other = file;
  other[0] = 'X';
  MemoryStream notBm(other.data(), other.size());
  EXPECT_FALSE(LDReadBitmap(notBm));
}

TEST_F(Elements, ABoxWithAPictureDrawsItAndMakesRoom) {
  // A picture 32 pixels high, drawn at the scale of the base unit.
  std::string file = SmallBmp();
  {
    uint32_t h = 32, w = 24;
    std::string big(14 + 40, '\0');
    std::memcpy(big.data(), file.data(), 54);
    std::memcpy(&big[18], &w, 4);
    std::memcpy(&big[22], &h, 4);
    big.append(static_cast<size_t>(((24 * 24 + 31) / 32) * 4 * 32), '\x7F');
    const uint32_t size = static_cast<uint32_t>(big.size());
    std::memcpy(&big[2], &size, 4);
    std::ofstream(dir / "TIMER.bmp", std::ios::binary) << big;
  }
  LibraryMetrics().baseUnit = 13;  // the unit at 100 % is 14
  RecordingPainter dc;
  LayoutContext lc{dc, 14, 1, false, 1, 40, 600};
  auto timer = Inserted("Timer", false, host);
  const int plainRows = BoxHeight(*timer, lc);
  lc.host = &host;
  EXPECT_GT(BoxHeight(*timer, lc), plainRows);
  EXPECT_GE(BoxHeight(*timer, lc) * 14, 32 + 2 * 14);
  DrawBox(*timer, lc, 300, 100, nullptr);
  bool pictured = false;
  for (const std::string& call : dc.CallsForTesting())
    if (call.rfind("picture ", 0) == 0) {
      pictured = true;
      EXPECT_NE(call.find("24x32"), std::string::npos) << call;
    }
  EXPECT_TRUE(pictured);
  // A name that is no plain file name never reaches the file system.
  fs::create_directories(dir / "sub" / "X");
  host.Descriptions().SetPictureFoldersForTesting({(dir / "sub").string()});
  const PouDescription* odd = host.Descriptions().Find("X/../../TIMER");
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->picture);
  LibraryMetrics().baseUnit = 0;
}

TEST_F(Elements, AModulePictureIsFoundByOneNameInBothLanguages) {
  std::ofstream(dir / "c5.bmp", std::ios::binary) << SmallBmp();
  EXPECT_EQ(host.BoxInternalName("CMP5"), "@c5");
  EXPECT_EQ(host.BoxDisplayName("@c5"), "CMP5");
  EXPECT_EQ(host.BoxInternalName("CMP"), "@c") << "the keyword alone stays the keyword";
  EXPECT_EQ(host.BoxInternalName("CMPX"), "@CMPX");
  const PouDescription* english = host.Descriptions().Find("CMP5");
  ASSERT_TRUE(english);
  EXPECT_TRUE(english->picture);
  editors::SetDisplayNotation(editors::kGerman);
  EXPECT_EQ(host.BoxInternalName("BAP5"), "@c5");
  EXPECT_EQ(host.BoxDisplayName("@c5"), "BAP5");
  EXPECT_EQ(host.BoxInternalName("BAF12"), "@g12");
  ProjectHost german;
  german.modules["BAP5"] = (dir / "CZ0B05V1.MFU").string();
  german.Descriptions().SetPictureFoldersForTesting({dir.string()});
  const PouDescription* d = german.Descriptions().Find("BAP5");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->picture) << "the same file as in English";
  editors::SetDisplayNotation(editors::kEnglish);
}

TEST(NumberColumn, HoldsTheHighestNetworkNumber) {
  // A font whose blank is narrower than a digit, as proportional fonts have it.
  struct Proportional : FontMetrics {
    int CharHeight() const override { return 13; }
    int TextWidth(std::string_view t) const override {
      int w = 0;
      for (char c : t) w += c == ' ' ? 3 : 8;
      return w;
    }
  } font;
  const Metrics saved = LibraryMetrics();
  LDInitMetrics(font);
  EXPECT_GE(LibraryMetrics().numberColumn, font.TextWidth("10000") + 2);
  LibraryMetrics() = saved;
}
