// The remote-I/O configuration: 48 module slots, the system and trace parameter bytes, the slot
// operations with the IW/OW allocation, the section "QXWX_IO" of a project (or .qjv) file, the
// controller image QXWQJV.BIN and the assembly rules check.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "remoteio/module.h"

namespace rio {

inline constexpr int kSlots = 48;
inline constexpr int kWords = 256;  // IW and OW addresses 0-255
inline constexpr const char* kSection = "QXWX_IO";
inline constexpr const char* kImageName = "QXWQJV.BIN";

// Rule check over the module codes of the slots (none for an empty slot): 0 or the message id of
// the first violated rule, 4077 to 4084.
using SlotCodes = std::array<std::optional<int>, kSlots>;
int CheckConfiguration(const SlotCodes& codes);
// The text of a rule message id (4077-4085).
std::string RuleText(int id);

// First word of a module's range when no start is given, by code.
int DefaultStart(int code);

// One entry of the terminal's trace memory.
struct TraceEntry {
  int index = 0;
  int sequence = 0;
  std::array<int, 10> values{};  // days, hours, minutes, seconds, hundredths, x, module, channel, code, further
};

struct Collision {
  int slot = -1;
  int end = 0;  // the colliding module's start plus its words
};

class CQJVKonfDoc {
 public:
  CQJVKonfDoc();

  // Frees all modules; system and trace bytes := catalogue defaults; online fields reset.
  void Reset();

  const CQJVModule* GetModule(int slot) const;
  CQJVModule* GetModule(int slot);
  // Puts a record into a slot as it is (no allocation, no flag); gives back the former one.
  ModulePtr SetModule(int slot, ModulePtr m);
  bool RemoveModule(int slot);
  // Places rec into slot, moving colliding starts. On success the document owns the record (rec is
  // left empty) and the slot's former module is freed; on failure nothing changes and the caller
  // keeps rec.
  bool AllocateIO(int slot, ModulePtr& rec);
  Collision FindIWCollision(int after, int start, int words) const;
  Collision FindOWCollision(int after, int start, int words) const;
  bool PasteModule(int slot, const std::string& clipboardText);
  // Takes the diagnosis of the uploaded records whose geometry equals the nominal one.
  void TakeUploadedDiagnosis(std::array<ModulePtr, kSlots>& uploaded);

  // The INI section of a file. Open resets first; a missing section gives an empty configuration.
  bool Open(const std::string& path);
  // The lines of the section that the last Open did not take, each "KEY=value" and why (no
  // module line, a key of a slot without a module, no key of the configuration): the next save
  // writes the section without them.
  const std::vector<std::string>& LinesNotTaken() const { return notTaken_; }
  void ReadSysData(const std::string& path);
  void ReadModules(const std::string& path);
  // The section's lines: the modules in slot order, then SYS_DATA and TRACE_PARAMS.
  std::vector<std::pair<std::string, std::string>> SectionLines() const;
  // Replaces the section with those lines.
  bool WriteSection(const std::string& path) const;
  // The controller image, and the file written with it; false when it could not be written.
  std::string ImageBytes() const;
  bool WriteImage(const std::string& path) const;
  // The whole save: the rules check (a violation asks OK/Cancel; Cancel writes nothing), then the
  // section and the image beside the file as one save, both or neither. False when cancelled or
  // a file could not be written (said with the file and the reason); the modification flag
  // stays set then.
  bool Save(const std::string& path);

  int CheckConfiguration() const;
  // Shows the violated rule, or "The configuration is ok."; returns the check's result.
  int CheckAndReport() const;

  struct DefaultChoice {
    bool parameters = true, mapping = true, idleFail = true, system = true;
  };
  void DefaultSettings(const DefaultChoice& choice);

  bool IsModified() const { return modified_ && !online_; }
  void SetModified(bool m) { modified_ = m; }
  bool IsOnline() const { return online_; }
  void SetOnline(bool on) { online_ = on; }

  std::uint8_t sysParams[8] = {};
  std::uint8_t traceParams[8] = {};
  // Online state as the upload reads it.
  int forceMode = 2;
  int idleMode = -1;
  int failMode = -1;
  std::uint8_t sysInfo[16] = {};
  std::uint8_t sysDiagnosis[8] = {};
  std::array<int, 5> systemTime{};  // days, hours, minutes, seconds, hundredths
  std::vector<TraceEntry> traceEntries;
  int traceStatus = 0;
  std::vector<std::array<int, 5>> sysParamLines, sysConfigLines;
  struct MenuFlags {
    bool diagnosis = false, m = false, force = false, failSafe = false, idle = false, sysData = false,
         params = false;
  } menu;

 private:
  Collision FindCollision(bool outputs, int after, int start, int words) const;
  // Chooses a free start for one kind; -1 when none is free.
  bool PlaceRange(bool outputs, CQJVModule& rec) const;

  // Collects the lines of the section that the slots and parameters read do not hold.
  void NoteLinesNotTaken(const std::string& path);

  std::array<ModulePtr, kSlots> slots_;
  std::vector<std::string> notTaken_;
  bool modified_ = false;
  bool online_ = false;
};

// The image of a new project: only the bus node (code 208, one 8-bit input, no outputs) with the
// catalogue's defaults.
std::string DefaultImageBytes();

// The path of the image beside a configuration file: everything behind the last separator
// replaced by QXWQJV.BIN.
std::string ImagePathFor(const std::string& documentPath);

}  // namespace rio
