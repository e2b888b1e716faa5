// Valkorn's fieldbus configuration of one project: the nominal table (the image of CR.CFG), the
// comments (CC.CFG), the project type list (CR.TYP) and the catalogue of known types (FBTYP.ZVK),
// with their load and save sequences.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "busconfig/project_files.h"
#include "busconfig/services.h"

namespace fieldbus {

inline constexpr int kNumbers = 100;  // participant numbers 0..99; 0 never holds one
inline constexpr std::size_t kRecordSize = 7;
inline constexpr std::size_t kConfigSize = kNumbers * kRecordSize;
inline constexpr std::size_t kCommentRecordSize = 40;
inline constexpr std::size_t kCommentMax = 36;
inline constexpr std::size_t kTypeRecordSize = 34;
inline constexpr std::size_t kPatternRecordSize = 35;
inline constexpr std::size_t kTypeNameMax = 30;
inline constexpr std::size_t kTypeListMax = 127;
inline constexpr std::size_t kTypeListWritten = 126;
inline constexpr int kCountMax = 16;            // I/O words the editor takes
inline constexpr std::uint8_t kPerParticipant = 255;  // a type default that leaves the count to the user

// Bit 5 of a type code: counts are stored doubled.
constexpr bool DoubledCounts(std::uint8_t code) { return (code & 0x20) != 0; }
// Types whose words take part in the cyclic exchange.
constexpr bool CyclicType(std::uint8_t code) { return code < 0x40 || code >= 0xC0; }

struct TypeEntry {
  std::uint8_t code = 0, ewDefault = 0, awDefault = 0;
  std::string name;
  bool operator==(const TypeEntry&) const = default;
};

// The 34 bytes of a CR.TYP record (and the first 34 of a FBTYP.ZVK record).
std::string TypeRecord(const TypeEntry& t);
TypeEntry TypeOfRecord(const unsigned char* record);

// The bus cycle time of a nominal table in microseconds, and its text in milliseconds.
int CycleTimeMicros(const std::array<std::uint8_t, kConfigSize>& nominal);
std::string MillisecondsText(int micros);
// Status panel 1 of the main window: the text of "CycleTimeText", the time and " ms.".
std::string CycleTimePanelText(const busconfig::TextList& texts, const std::array<std::uint8_t, kConfigSize>& nominal);

class Configuration {
 public:
  // dir: the project folder (names found without regard to case). random draws the first save
  // counter when there is no CR.CFG; it is asked again while it yields 0.
  Configuration(std::string dir, const busconfig::Messages& messages,
                std::function<std::uint8_t()> random = {});

  std::array<std::uint8_t, kConfigSize> nominal{};
  std::array<std::string, kNumbers> comments;  // index 1..99
  std::vector<TypeEntry> types;                // project type list, at most 127
  std::vector<TypeEntry> pattern;              // catalogue, at most 127
  bool typeListEdited = false;
  std::uint8_t saveCounter = 1;

  // What the last load met.
  bool typeReadError = false, configMissing = false, configReadError = false, commentReadError = false;

  void LoadProjectFiles();
  // Reads the catalogue from path (the program passes the bare name "FBTYP.ZVK"); false after
  // the "NoPatternFile" box, or for a catalogue that is there but cannot be read, after a box
  // naming it and the reason.
  bool ReadPatternFile(const std::string& path = "FBTYP.ZVK");
  // The save sequence; false after the "FileIOError" box.
  bool SaveProject();

  void ClearNominal() { nominal.fill(0); }
  void ClearComments();
  int CountParticipants() const;
  // Refuses (false, nothing changed) a number outside 1..99, type code 0, a comment longer than
  // 36 characters or a count that does not fit its byte once stored.
  bool WriteParticipant(int number, std::uint8_t code, int ew, int aw, const std::string& comment);
  void ClearParticipant(int number);

  std::uint8_t Code(int number) const { return nominal[Offset(number)]; }
  std::uint8_t StoredEw(int number) const { return nominal[Offset(number) + 3]; }
  std::uint8_t StoredAw(int number) const { return nominal[Offset(number) + 6]; }

  // The first entry of the project type list with that code; nullptr when none.
  const TypeEntry* FindType(std::uint8_t code) const;
  // The type's name, or the text of "UnknownTyp".
  std::string TypeName(int number) const;
  std::string EwText(int number) const;
  std::string AwText(int number) const;
  // The same for any type code and stored count (the actual entries use them too).
  std::string TypeNameOf(std::uint8_t code) const;
  std::string CountTextOf(std::uint8_t code, std::uint8_t stored, bool ew) const;
  static std::string NumberText(int number);

  const std::string& Dir() const { return dir_; }

 private:
  static std::size_t Offset(int number) { return static_cast<std::size_t>(number) * kRecordSize; }
  std::uint8_t Draw();
  // Why a save would not write every entry of the type list (one of code 0 before others); empty
  // when it writes them all.
  std::string TypesDropped() const;
  void DeleteOutdatedObjects();

  std::string dir_;
  busconfig::Messages messages_;
  std::function<std::uint8_t()> random_;
  // The project's files that were not read whole: held until the user agrees to replace them.
  busconfig::UnreadFiles unread_;
  // The user agreed that the type list's entries behind one of code 0 are not written.
  bool dropAgreed_ = false;
};

}  // namespace fieldbus
