// Builds a version-3 project folder from the record layouts the converter reads.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "project_sandbox.h"

namespace migreltest {

// A fixed-size record with length-prefixed fields.
class Record {
 public:
  // Every byte starts as NUL, so a field that is never written reads as length 0.
  explicit Record(std::size_t size) : bytes_(size, '\0') {}
  // The byte at off holds the length and the characters follow it. The offset must lie inside the
  // record, since that byte is written unchecked. A lengthByte of 0 or more replaces the real
  // length.
  Record& Text(std::size_t off, std::string_view text, int lengthByte = -1) {
    bytes_[off] = static_cast<char>(lengthByte >= 0 ? lengthByte : static_cast<int>(text.size()));
    // Copying stops at the end of the record, not of the field, so callers must keep each text
    // within its field.
    for (std::size_t i = 0; i < text.size() && off + 1 + i < bytes_.size(); ++i) bytes_[off + 1 + i] = text[i];
    return *this;
  }
  Record& Byte(std::size_t off, char c) {
    bytes_[off] = c;
    return *this;
  }
  const std::string& str() const { return bytes_; }

 private:
  std::string bytes_;
};

inline std::string Join(const std::vector<Record>& recs) {
  std::string s;
  for (const Record& r : recs) s += r.str();
  return s;
}

inline Record IoRec(std::string_view number, std::string_view sw, std::string_view in, std::string_view out) {
  // The offsets leave 20 characters for the number and 3 for each other field, each after its
  // length byte: 21 + 4 + 4 + 4 = 33.
  Record r(33);
  r.Text(0, number).Text(21, sw).Text(25, in).Text(29, out);
  return r;
}

inline Record ModuleRec(std::string_view name, std::string_view ext, bool selected, std::string_view comment) {
  Record r(83);
  r.Text(0, name).Text(9, ext).Text(21, comment);
  // Byte 13 lies between the extension field (9 to 12) and the comment; an unselected module keeps
  // NUL there.
  if (selected) r.Byte(13, '*');
  return r;
}

inline std::string RunModeFile(const std::vector<std::string>& texts) {
  std::vector<Record> recs;
  // Records follow each other without separators, so text i starts at byte 41 * i.
  for (const std::string& t : texts) recs.push_back(Record(41).Text(0, t));
  return Join(recs);
}

inline std::string DriverList(const std::vector<std::string>& names) {
  std::vector<Record> recs;
  for (const std::string& n : names) recs.push_back(Record(10).Text(0, n));
  return Join(recs);
}

// A TQ1Y project "DEMO" with every kind of old file.
inline void WriteTq1yProject(const std::string& dir, const std::string& name = "DEMO") {
  using zvktest::Spit;
  // The literal is split because a hex escape would take the following "be" as further digits.
  Spit(dir + "/c.doc", std::string("Anlage \x81" "ber alles\r\nline two\x1a"));
  Record bel(64);
  bel.Text(10, "E0.0").Text(20, "Start \x84");
  Spit(dir + "/c.bel", bel.str());
  // With a runtime definition numbered 17, the start test reads the first record back as
  // "DIG16.IOD,2,0,4": the empty field becomes 0.
  Spit(dir + "/eacfg.xkj", Join({IoRec("17", "2", "", "4"), IoRec("", "9", "9", "9"), IoRec("99", "", "1", "")}));
  Spit(dir + "/runmode.xkj", RunModeFile({"x", "Y", "N", "E1.5", "7", "J", "A2.3"}));
  Spit(dir + "/machpre.txt", "pre");
  Spit(dir + "/tq1ycomp.cfg", "2");
  Spit(dir + "/ldsrcyn.cfg", "JNN");
  // Each entry is 6 bytes, a length of 1 and a letter padded to 5. The split keeps D, E and F out
  // of the escape.
  Spit(dir + "/destdrv.cfg", std::string("\x01" "D    \x01" "E    \x01" "F    \x01" "G    \x01" "H    "));
  Spit(dir + "/drivers.xkj", DriverList({"SERIAL", "NET"}));
  Spit(dir + "/driver.dat", "[SERIAL]\r\nBAUD=9600\r\nPARITY=N\r\n[NET]\r\nIP=10.0.0.2\r\n");
  Spit(dir + "/password.txt", "geheim\r\nsecond line\r\n");
  Spit(dir + "/" + name + ".zvk", Join({ModuleRec("MAIN", "AWL", true, "Haupt \x94"), ModuleRec("P0001", "OBJ", true, "Import"),
                                        ModuleRec("LADDER", "KOP", false, "ladder")}));
  Spit(dir + "/MAIN.AWL", std::string("L E0.0\r\n= A0.0 ;\x94\x1a"));
  Spit(dir + "/P0001.OBJ", "OBJDATA");
  Spit(dir + "/LADDER.KOP", "KOPDATA");
  Spit(dir + "/LADDER.LOG", "log");
  Spit(dir + "/PROGRAM1.AWL", "x");
  Spit(dir + "/PROGRAM1.OBJ", "stale");
  Spit(dir + "/notes.txt", "keep me");
  Spit(dir + "/old.BAK", "backup");
  Spit(dir + "/title.doc", "title");
  Spit(dir + "/" + name + ".run", "run");
}

// A runtime folder of the type with module definitions.
inline void WriteRuntime(const std::string& base, const std::string& type,
                         const std::vector<std::pair<std::string, std::string>>& iods) {
  for (const auto& [file, text] : iods) zvktest::Spit(base + "/Runtime." + type + "/" + file, text);
}

}  // namespace migreltest
