/*
 * Compiles a screen definition line by line into one binary string and wraps this in a command
 * that reads NAME.TXT and writes NAME.BIN. Each line is read as a keyword and its items; valid
 * statements append records, while a fault is noted with its line and compiling goes on with the
 * next line in nearly every case. The header and the screen offsets are built at the end, and only
 * when there are no faults. The command decides for each kind of failure whether the screen file
 * of an earlier run stays or is deleted.
 */
#include "display/morvel.h"

#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "plat/files.h"
#include "plat/ini.h"
#include "plat/text.h"
#include "tool_files.h"

namespace display {

namespace {

// A file of exactly 65400 bytes is still accepted; the size is checked before the file is read.
constexpr std::size_t kMaxInput = 65400;
constexpr int kMaxScreens = 50;

// The program's string table; German texts are the English number + 100.
struct Texts {
  const char* parameter;
  const char* notFound;
  const char* tooLarge;
  const char* cannotRead;
  const char* cannotCreate;
  const char* definition;
  const char* deleted;     // the output of an earlier run, deleted at a fault
  const char* notDeleted;  // the same when it could not be deleted; the reason follows
  const char* isFolder;    // after "not found": the name is a folder's
  const char* notReached;  // after "not found": the name could not be looked up; the reason follows
  const char* cutLine;     // after "cannot read" and the line: the text ends inside it
};
// Both tables are filled by position, so their entries must follow the order of the fields in
// Texts. Where %s stands, the file name is put in; texts ending in a colon and a blank get the
// system's reason appended.
const Texts kEnglish = {"Parameter error.",
                        "File:\n%s\nnot found.",
                        "File:\n%s\n too large.",
                        "Cannot read file %s",
                        "Cannot create file %s",
                        "Error in screen definition file",
                        "The screen file %s of an earlier run was deleted.",
                        "The screen file %s of an earlier run could not be deleted: ",
                        "It is a folder, not a file.",
                        "It could not be looked up: ",
                        "the file ends inside this line (no line end follows it)."};
const Texts kGerman = {"Parameter fehler.",
                       "Datei:\n%s\nnicht gefunden.",
                       "Datei:\n%s\n zu groß.",
                       "Kann Datei:\r\n%s\r\nnicht lesen.",
                       "Kann Datei:\r\n%s\r\nnicht erstellen.",
                       "Fehler in Datei.",
                       "Die Bildschirmdatei %s eines früheren Laufs wurde gelöscht.",
                       "Die Bildschirmdatei %s eines früheren Laufs konnte nicht gelöscht werden: ",
                       "Sie ist ein Ordner, keine Datei.",
                       "Sie konnte nicht gesucht werden: ",
                       "die Datei endet mitten in dieser Zeile (kein Zeilenende folgt)."};

// The tables are UTF-8 in the source; the program's texts are code-page bytes.
Texts InCodePage(Texts t) {
  // A new field of Texts has to be added to this list too, or it would reach the user as UTF-8.
  // The converted pointers are kept in static tables and must stay valid until the program ends.
  for (const char* Texts::*f :
       {&Texts::parameter, &Texts::notFound, &Texts::tooLarge, &Texts::cannotRead, &Texts::cannotCreate, &Texts::definition,
        &Texts::deleted, &Texts::notDeleted, &Texts::isFolder, &Texts::notReached, &Texts::cutLine})
    t.*f = plat::Utf8LiteralToAnsi(t.*f);
  return t;
}

const Texts& TextsFor(Language lang) {
  // Converted once, at the first call; the returned reference stays good for the rest of the run.
  static const Texts english = InCodePage(kEnglish), german = InCodePage(kGerman);
  return lang == Language::German ? german : english;
}

// What went wrong with one item of a statement, in both languages.
enum class Problem { NumberExpected, OutOfRange, TextExpected, QuoteMissing, TooLong, DoesNotFit };

// Names an item in fault messages. The German names are UTF-8 and are converted together with the
// finished message in Fault.
struct ItemName {
  const char* en;
  const char* de;
};
const ItemName kColumn{"column", "Spalte"}, kRow{"row", "Zeile"}, kValue{"value", "Wert"},
    kWidth{"width", "Breite"}, kHeight{"height", "Höhe"}, kKey{"key number", "Tastennummer"},
    kTitle{"title", "Titel"}, kText{"text", "Text"}, kLabel{"label", "Beschriftung"}, kFlags{"flags", "Merkmale"};

// Holds the state of one compilation: the current line with its read position, and the output
// collected so far. Run moves the faults and notes out and resets nothing, so each text needs a
// new Compiler.
class Compiler {
 public:
  explicit Compiler(Language lang) : lang_(lang) {}

  ScreenResult Run(std::string_view text) {
    std::size_t at = 0;
    int lineNo = 0;
    while (at <= text.size() && !stopped_) {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(at, end - at);
      ++lineNo;
      // The empty rest after a final line end is not a line. "a\n" gives one statement and "a\nb"
      // gives two, the last one without needing a line end.
      if (!(end == text.size() && line.empty())) Statement(line, lineNo);
      at = end + 1;
      if (end == text.size()) break;
    }
    ScreenResult r;
    r.faults = std::move(faults_);
    r.notes = std::move(notes_);
    // The offsets in the header depend on the number of screens, so the binary can be put together
    // only after the last line.
    if (r.faults.empty()) r.binary = Binary();
    return r;
  }

 private:
  // ---- reading items ----
  void SkipBlanks() {
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
  }

  // Compares without regard to case, but word itself must be given in lower case. On a match the
  // position moves behind the word and otherwise it stays, so the next keyword can be tried. No
  // word end is required, which is how "_initial" can be read as a second keyword after "screen".
  bool Keyword(std::string_view word) {
    if (line_.size() - pos_ < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(line_[pos_ + i])) != word[i]) return false;
    }
    pos_ += word.size();
    return true;
  }

  // A number up to 65535 (decimal, or "$" and hexadecimal digits).
  bool Number(const ItemName& item, unsigned& out) {
    SkipBlanks();
    // "$1F" gives 1, then 1 * 16 + 15 = 31. Reading stops at the first character that is no digit
    // and leaves it for the next item; a "$" without digits is a missing number.
    unsigned long value = 0;
    bool hex = false;
    if (pos_ < line_.size() && line_[pos_] == '$') {
      hex = true;
      ++pos_;
    }
    const std::size_t start = pos_;
    bool tooBig = false;
    while (pos_ < line_.size()) {
      const int c = static_cast<unsigned char>(line_[pos_]);
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (hex && std::isxdigit(c))
        digit = std::tolower(c) - 'a' + 10;
      else
        break;
      value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
      if (value > 0xFFFF) tooBig = true;
      // The cap is above 0xFFFF, so Fault still sees a number that is too large, and a long row of
      // digits cannot overflow value.
      if (value > 0xFFFFF) value = 0xFFFFF;  // keep growing values bounded
      ++pos_;
    }
    if (pos_ == start) return Fault(item, Problem::NumberExpected);
    if (tooBig) return Fault(item, Problem::OutOfRange, value, 0, 65535);
    out = static_cast<unsigned>(value);
    return true;
  }

  // Both limits are allowed values. A number that cannot be read is reported by Number, so one
  // item gives one fault.
  bool Ranged(const ItemName& item, unsigned& out, unsigned lo, unsigned hi) {
    if (!Number(item, out)) return false;
    if (out < lo || out > hi) return Fault(item, Problem::OutOfRange, out, lo, hi);
    return true;
  }

  bool Text(const ItemName& item, std::string& out, std::size_t maxLength = std::string::npos) {
    SkipBlanks();
    if (pos_ >= line_.size() || (line_[pos_] != '"' && line_[pos_] != '\'')) return Fault(item, Problem::TextExpected);
    // The closing quote must be the same character as the opening one, so "it's" in double quotes
    // is read whole. A quote of the same kind inside the text ends it.
    const char quote = line_[pos_];
    const std::size_t close = line_.find(quote, pos_ + 1);
    if (close == std::string_view::npos) return Fault(item, Problem::QuoteMissing);
    out.assign(line_.substr(pos_ + 1, close - pos_ - 1));
    pos_ = close + 1;
    if (out.size() > maxLength) return Fault(item, Problem::TooLong, maxLength);
    return true;
  }

  // A column 0..79, maybe written negated ("-5" is stored as 0xFB).
  bool Column(std::uint8_t& out) {
    SkipBlanks();
    // The sign is taken off first and the range is checked on the plain number, so -79 to 79 is
    // accepted. -79 becomes 0x100 - 79 = 0xB1, and -0 becomes 0.
    bool negative = false;
    if (pos_ < line_.size() && line_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    unsigned x = 0;
    if (!Ranged(kColumn, x, 0, 79)) return false;
    out = static_cast<std::uint8_t>(negative ? (0x100 - x) & 0xFF : x);
    return true;
  }

  // ---- faults ----
  bool Fault(const ItemName& item, Problem p, unsigned long value = 0, unsigned lo = 0, unsigned hi = 0) {
    const bool de = lang_ == Language::German;
    const std::string what = std::string(statement_) + ": " + (de ? item.de : item.en);
    char buf[200];
    switch (p) {
      case Problem::NumberExpected:
        std::snprintf(buf, sizeof buf, de ? "%s: Zahl erwartet" : "%s: number expected", what.c_str());
        break;
      case Problem::OutOfRange:
        // Values above 65535 come from Number, which may have capped them, so the message names
        // the limit and not the value.
        if (value > 0xFFFF)
          std::snprintf(buf, sizeof buf, de ? "%s: Zahl größer als 65535" : "%s: number larger than 65535", what.c_str());
        else
          std::snprintf(buf, sizeof buf, de ? "%s: %lu liegt nicht zwischen %u und %u" : "%s: %lu is not between %u and %u",
                        what.c_str(), value, lo, hi);
        break;
      case Problem::TextExpected:
        std::snprintf(buf, sizeof buf, de ? "%s: Text in Anführungszeichen erwartet" : "%s: quoted text expected",
                      what.c_str());
        break;
      case Problem::QuoteMissing:
        std::snprintf(buf, sizeof buf, de ? "%s: schließendes Anführungszeichen fehlt" : "%s: closing quote missing",
                      what.c_str());
        break;
      case Problem::TooLong:
        std::snprintf(buf, sizeof buf, de ? "%s: länger als %lu Zeichen" : "%s: longer than %lu characters", what.c_str(),
                      value);
        break;
      case Problem::DoesNotFit:
        std::snprintf(buf, sizeof buf, de ? "%s: reicht über den Bildschirmrand" : "%s: reaches past the edge of the screen",
                      what.c_str());
        break;
    }
    faults_.push_back({lineNo_, plat::Utf8ToAnsi(buf)});
    return false;
  }

  // For faults that concern a whole statement and not one item; the caller gives the complete text
  // in both languages.
  void Plain(const char* en, const char* de) {
    faults_.push_back({lineNo_, plat::Utf8LiteralToAnsi(lang_ == Language::German ? de : en)});
  }

  // ---- statements ----
  void Statement(std::string_view line, int lineNo) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // line_ is a view into the text handed to Run, which therefore has to outlive the compilation.
    line_ = line;
    lineNo_ = lineNo;
    pos_ = 0;
    SkipBlanks();
    // Comment lines and blank lines (ending in CR LF or in LF alone).
    if (pos_ >= line_.size() || line_[pos_] == ';' || line_[pos_] == '\r') return;

    // No keyword in this chain is the beginning of another, so their order does not matter now; a
    // new one that begins like an existing one would have to come before it. What follows the last
    // item on a line is not looked at.
    if (Keyword("activate")) {
      flags_ |= 0x0008;
    } else if (Keyword("feature_flags")) {
      statement_ = "feature_flags";
      unsigned v = 0;
      if (!Number(kFlags, v)) return;
      if (!screens_.empty()) {
        Plain("feature_flags: allowed only before the first screen", "feature_flags: nur vor dem ersten Bildschirm erlaubt");
        return;
      }
      // This replaces the flags, while activate sets a single bit. Bit 15 is masked out because
      // Binary uses it to mark a definition without screens.
      flags_ = static_cast<std::uint16_t>(v & 0x7FFF);
    } else if (Keyword("screen")) {
      const bool initial = Keyword("_initial");
      statement_ = initial ? "screen_initial" : "screen";
      std::string title;
      if (!Text(kTitle, title)) return;
      if (static_cast<int>(screens_.size()) >= kMaxScreens) {
        Plain("screen: more than 50 screens", "screen: mehr als 50 Bildschirme");
        return;
      }
      // The index counts from 0 and is taken before the screen is added. The first screen_initial
      // wins; later ones still add their screens but do not change it.
      if (initial && initial_ == 0xFFFF) initial_ = static_cast<std::uint16_t>(screens_.size());
      // The offset is stored before the 0x02 is written, so it points at the type byte of the
      // screen's first record.
      screens_.push_back(records_.size());
      Record(0x02);
      Str(title);
    } else if (Keyword("text")) {
      TextStatement();
    } else if (Keyword("message")) {
      const bool error = Keyword("_error");
      statement_ = error ? "message_error" : "message";
      std::string t;
      // The conditions stop at the first failure, so a line gives at most one fault, and no byte
      // is written before every item is accepted. The other record statements work the same way.
      if (!Text(kText, t) || !InScreen()) return;
      Record(error ? 0x09 : 0x08);
      Str(t);
    } else if (Keyword("function_key")) {
      statement_ = "function_key";
      unsigned n = 0;
      std::string a, b;
      if (!Ranged(kKey, n, 1, 8) || !Text(kLabel, a, 8) || !Text(kLabel, b, 8) || !InScreen()) return;
      Record(0x0A);
      Byte(n);
      Str(a);
      Str(b);
    } else if (Keyword("input_")) {
      InputStatement();
    } else if (Keyword("frame")) {
      statement_ = "frame";
      unsigned x = 0, y = 0, w = 0, h = 0;
      std::string title;
      if (!Ranged(kColumn, x, 0, 78) || !Ranged(kRow, y, 0, 23) || !Ranged(kWidth, w, 2, 79) ||
          !Ranged(kHeight, h, 2, 24))
        return;
      // Column plus width may reach 79 at most: column 70 takes a width of 9 but not of 10. Rows
      // work alike, with a limit of 24 for row plus height.
      if (x + w >= 80) {
        Fault(kWidth, Problem::DoesNotFit);
        return;
      }
      if (y + h >= 25) {
        Fault(kHeight, Problem::DoesNotFit);
        return;
      }
      // The title may have two characters less than the width, so a frame of width 2 takes only an
      // empty one. The width has been checked to be at least 2, so the subtraction cannot wrap.
      if (!Text(kTitle, title, w - 2) || !InScreen()) return;
      Record(0x0C);
      Byte(x);
      Byte(y);
      Byte(w);
      Byte(h);
      Str(title);
    } else {
      Plain("unknown statement", "unbekannte Anweisung");
    }
  }

  void TextStatement() {
    std::uint8_t kind = 0x03;
    statement_ = "text";
    if (Keyword("_signed")) {
      kind = 0x04;
      statement_ = "text_signed";
    } else if (Keyword("_unsigned")) {
      kind = 0x05;
      statement_ = "text_unsigned";
    } else if (Keyword("_hexword")) {
      kind = 0x06;
      statement_ = "text_hexword";
    } else if (Keyword("_string")) {
      kind = 0x07;
      statement_ = "text_string";
    }
    std::uint8_t x = 0;
    unsigned y = 0, a = 0, b = 0;
    std::string t;
    if (!Column(x)) return;
    if (!Ranged(kRow, y, 0, 24)) {
      // Comes in addition to the fault that Ranged has recorded, also when the row is no number at
      // all. RunMorvel writes it to standard output.
      notes_.push_back("invalid position ");
      return;
    }
    if (!Number(kValue, a)) return;
    // Plain text takes one value and a quoted text; the four other kinds take two values.
    // "text_signed -5 3 300 $10" gives the bytes 04 FB 03 2C 01 10 00.
    if (kind == 0x03 ? !Text(kText, t) : !Number(kValue, b)) return;
    if (!InScreen()) return;
    Record(kind);
    Byte(x);
    Byte(y);
    Word(a);
    if (kind == 0x03)
      Str(t);
    else
      Word(b);
  }

  void InputStatement() {
    std::uint8_t kind;
    if (Keyword("string")) {
      kind = 0;
      statement_ = "input_string";
    } else if (Keyword("password")) {
      kind = 1;
      statement_ = "input_password";
    } else {
      // The classic compiler stops reading the text here.
      Plain("input_ must be followed by string or password", "auf input_ muss string oder password folgen");
      // Ends the loop in Run after this line, so faults further down are not reported.
      stopped_ = true;
      return;
    }
    unsigned x = 0, y = 0, w = 0, v = 0;
    if (!Ranged(kColumn, x, 0, 79) || !Ranged(kRow, y, 0, 24) || !Number(kWidth, w)) return;
    // The width is read without limits of its own, so this check is what bounds it. It also makes
    // sure that the width fits the single byte written below.
    if (x + w >= 80) {
      Fault(kWidth, Problem::DoesNotFit);
      return;
    }
    if (!Number(kValue, v) || !InScreen()) return;
    Record(0x0B);
    Byte(x);
    Byte(y);
    Byte(w);
    Byte(kind);
    Word(v);
  }

  // Records need a screen to belong to: before the first one their offsets would be wrong.
  bool InScreen() {
    if (!screens_.empty()) return true;
    const std::string en = statement_ + ": comes before the first screen";
    const std::string de = statement_ + ": steht vor dem ersten Bildschirm";
    Plain(en.c_str(), de.c_str());
    return false;
  }

  // ---- output ----
  void Record(std::uint8_t type) { records_.push_back(static_cast<char>(type)); }
  void Byte(unsigned v) { records_.push_back(static_cast<char>(v & 0xFF)); }
  // Low byte first: 300 is written as 2C 01.
  void Word(unsigned v) {
    Byte(v);
    Byte(v >> 8);
  }
  // Strings carry no length; the zero byte is what ends them in the record.
  void Str(const std::string& s) {
    records_ += s;
    records_.push_back('\0');
  }

  std::string Binary() const {
    std::string out;
    auto word = [&out](unsigned v) {
      out.push_back(static_cast<char>(v & 0xFF));
      out.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    const unsigned n = static_cast<unsigned>(screens_.size());
    // A definition without screens still gives a file: just the 8 header bytes, with 1 in the
    // first word, bit 15 set in the flags, no screens and no initial screen.
    if (n == 0) {
      word(1);
      word(flags_ | 0x8000u);
      word(0);
      word(0xFFFF);
      return out;
    }
    word(0);
    word(flags_);
    word(n);
    word(initial_);
    // Offsets count from the start of the file: 8 header bytes, 2 for each screen in this table,
    // then the place in records_. For two screens titled "A" and "B" without further records the
    // starts are 0 and 3, so the table holds 12 and 15.
    for (std::size_t start : screens_) word(static_cast<unsigned>(8 + 2 * n + start));
    out += records_;
    // The same byte that begins a screen record follows the last one, so the last screen ends in
    // the same way as the others.
    out.push_back('\x02');
    return out;
  }

  Language lang_;
  std::string_view line_;
  std::size_t pos_ = 0;
  int lineNo_ = 0;
  std::string statement_;
  bool stopped_ = false;

  std::uint16_t flags_ = 0;
  // 0xFFFF stands for no initial screen and goes into the file unchanged when no screen_initial
  // was given.
  std::uint16_t initial_ = 0xFFFF;
  std::vector<std::size_t> screens_;  // where each screen's records begin in records_
  std::string records_;
  std::vector<ScreenFault> faults_;
  std::vector<std::string> notes_;
};

// A fault leaves no screen file behind: the output of an earlier run goes, and the message says
// so (or why it could not go). Nothing is said when there was none.
std::string DeleteOutput(const std::string& path, const std::string& shown, const Texts& t) {
  // file-io: DeleteOutput
  if (::unlink(path.c_str()) == 0) return "\n" + Fill(t.deleted, shown);
  if (errno == ENOENT) return {};
  return "\n" + Fill(t.notDeleted, shown) + plat::SystemErrorText(errno);
}

}  // namespace

ScreenResult CompileScreens(std::string_view text, Language lang) { return Compiler(lang).Run(text); }

Language ToolLanguage(const std::string& dir) {
  // file-io: ToolLanguage
  std::string value = plat::GetProfileString(plat::InDir(dir, "ZVK.INI"), "PREFERENCES", "LANGUAGE", "GB");
  if (value.size() > 9) value.resize(9);
  // Everything else is English, including the default "GB" for a missing setting and longer words
  // such as "DE".
  return (value == "D" || value == "d") ? Language::German : Language::English;
}

int RunMorvel(const std::vector<std::string>& args, const std::string& settingsDir, std::string& err) {
  const Language lang = ToolLanguage(settingsDir);
  const Texts& t = TextsFor(lang);
  if (args.empty() || args[0].empty()) {
    err = t.parameter;
    return 2;
  }
  const ToolName name = UpperToolName(args[0]);
  // Only the name is upper-cased: folders on this system keep their case.
  const std::string folder = args[0].find('/') == std::string::npos ? "" : name.dir + "/";
  // Messages show the folder only when the argument contained a slash; the file itself is written
  // through outPath.
  const std::string inShown = folder + name.base + ".TXT";
  const std::string outPath = plat::JoinPath(name.dir, name.base + ".BIN");
  const std::string outShown = folder + name.base + ".BIN";
  const std::optional<std::string> inPath = plat::ResolveInDir(name.dir, name.base + ".TXT");
  // Only an input that is not there takes the last screen file with it; one that is there but is
  // no file, or that cannot be looked up, leaves it as it is and says why.
  errno = 0;
  const auto info = inPath ? plat::StatFile(*inPath) : std::nullopt;
  if (info && info->isDir) {
    err = Fill(t.notFound, inShown) + "\n" + t.isFolder;
    return 1;
  }
  if (!info) {
    struct stat st {};
    const std::string exact = inPath ? *inPath : plat::JoinPath(name.dir, name.base + ".TXT");
    // Finds out why the file could not be examined. A missing file goes on to DeleteOutput below,
    // while another reason, such as a folder without access rights, is reported and the old screen
    // file stays.
    if (::stat(exact.c_str(), &st) != 0 && errno != ENOENT) {
      err = Fill(t.notFound, inShown) + "\n" + t.notReached + plat::SystemErrorText(errno);
      return 1;
    }
    err = Fill(t.notFound, inShown) + DeleteOutput(outPath, outShown, t);
    return 1;
  }
  // An input that is there but cannot be taken leaves the last good screen file as it is: only
  // a definition that was read and found faulty removes it.
  if (info->size > kMaxInput) {
    err = Fill(t.tooLarge, inShown);
    return 1;
  }
  // file-io: RunMorvel
  const plat::FileContent content = plat::ReadFileContent(*inPath);
  // A length that differs from the size looked up before means that the file changed in between or
  // was not read whole. There is no system error to show in that case, so a reason is added only
  // when the read itself failed.
  if (!content.data || content.data->size() != info->size) {
    err = Fill(t.cannotRead, inShown);
    if (!content.data) err += "\n" + plat::SystemErrorText(content.err);
    return 1;
  }
  const std::string& text = *content.data;
  // Every line ends with a line end: a text without one after its last line was cut, and what
  // is left of that line would compile as another value.
  if (!text.empty() && text.back() != '\n') {
    const auto line = std::count(text.begin(), text.end(), '\n') + 1;
    err = Fill(t.cannotRead, inShown) + "\n" + (lang == Language::German ? "Zeile " : "line ") + std::to_string(line) +
          ": " + t.cutLine;
    return 1;
  }
  ScreenResult r = CompileScreens(text, lang);
  for (const std::string& note : r.notes) std::fputs(note.c_str(), stdout);
  if (!r.faults.empty()) {
    // A faulty definition leaves no screen file behind, not even an old one.
    err = std::string(t.definition) + " " + inShown;
    // One line for each fault, in text order, below the heading with the file name.
    for (const ScreenFault& f : r.faults) err += "\n" + std::string(lang == Language::German ? "Zeile " : "line ") +
                                                 std::to_string(f.line) + ": " + f.message;
    err += DeleteOutput(outPath, outShown, t);
    return 1;
  }
  // file-io: RunMorvel
  if (!plat::WriteFileAtomic(outPath, r.binary)) {
    // The failure carries either a ready reason or just an error number, which is then turned into
    // text.
    const plat::WriteFailure& f = plat::LastWriteFailure();
    err = Fill(t.cannotCreate, outShown) + "\n" +
          (f.reason.empty() ? plat::SystemErrorText(f.err) : f.reason);
    return 1;
  }
  return 0;
}

}  // namespace display
