/*
 * Holds the nominal configuration: a module per slot, system and trace parameters, and the data
 * taken from uploads. It reads these from an INI section, checks them and saves them together with
 * an image. Modules enter a slot in two ways: AllocateIO finds them free input and output words,
 * while SetModule and ReadModules put them in as they are. Mind the difference, since only the
 * first way keeps word ranges from overlapping. The modified flag is raised by changes here and
 * cleared by a successful Save or at the end of Open.
 */
#include "remoteio/document.h"

#include <plat/save_set.h>

#include <cstring>
#include <utility>
#include <vector>

#include <core/services.h>
#include <core/write_failure.h>
#include <plat/ini.h>
#include <plat/resources.h>
#include <plat/text.h>

#include "remoteio/catalog.h"
#include "strings.h"

namespace rio {
namespace {

bool ValidSlot(int slot) { return slot >= 0 && slot < kSlots; }

void ErrorBox(const std::string& text) { plat::MessageBox(text, "ZVK", plat::MB_OK | plat::MB_ICONSTOP); }

int Start(const CQJVModule& m, bool outputs) { return outputs ? m.owStart : m.iwStart; }
int Words(const CQJVModule& m, bool outputs) { return outputs ? m.owWords : m.iwWords; }
int& StartRef(CQJVModule& m, bool outputs) { return outputs ? m.owStart : m.iwStart; }

}  // namespace

// Gives the word where the search for a free range begins, by band of the module code. Code 70
// starts at 32; codes outside the first three bands, such as 0 or 200, start at 128.
int DefaultStart(int code) {
  if (code >= 1 && code <= 63) return 0;
  if (code >= 64 && code <= 127) return 32;
  if (code >= 128 && code <= 152) return 64;
  return 128;
}

CQJVKonfDoc::CQJVKonfDoc() { Reset(); }

// The modified flag is left alone, so callers set it to suit their purpose.
void CQJVKonfDoc::Reset() {
  for (ModulePtr& m : slots_) m.reset();
  GetSysParamDefaults(sysParams);
  GetTraceDefaults(traceParams);
  forceMode = 2;
  idleMode = -1;
  failMode = -1;
  systemTime = {};
  traceEntries.clear();
  traceStatus = 0;
  sysParamLines.clear();
  sysConfigLines.clear();
}

const CQJVModule* CQJVKonfDoc::GetModule(int slot) const {
  return ValidSlot(slot) ? slots_[static_cast<std::size_t>(slot)].get() : nullptr;
}
CQJVModule* CQJVKonfDoc::GetModule(int slot) {
  return ValidSlot(slot) ? slots_[static_cast<std::size_t>(slot)].get() : nullptr;
}

// Hands back the former record, or the given one if the slot is invalid, so ownership is never
// lost silently. Passing null empties the slot. Neither collisions nor the modified flag are dealt
// with here.
ModulePtr CQJVKonfDoc::SetModule(int slot, ModulePtr m) {
  if (!ValidSlot(slot)) return m;
  return std::exchange(slots_[static_cast<std::size_t>(slot)], std::move(m));
}

bool CQJVKonfDoc::RemoveModule(int slot) {
  if (!GetModule(slot)) return false;
  slots_[static_cast<std::size_t>(slot)].reset();
  modified_ = true;
  return true;
}

// Looks at the slots behind the given one, or at all of them for -1, so passing the last hit
// continues the search. The result carries the slot and the first word behind the colliding range.
Collision CQJVKonfDoc::FindCollision(bool outputs, int after, int start, int words) const {
  for (int n = after < 0 ? 0 : after + 1; n < kSlots; ++n) {
    const CQJVModule* m = GetModule(n);
    if (!m || Start(*m, outputs) < 0) continue;
    int s = Start(*m, outputs), w = Words(*m, outputs);
    // Ranges are half open, so neighbours that only touch do not collide. Words 4 to 5 against a
    // module at 5 with 3 words: 5 < 6 and 4 < 8, a collision whose end is 8.
    if (w > 0 && words > 0 && s < start + words && start < s + w) return {n, s + w};
  }
  return {};
}
Collision CQJVKonfDoc::FindIWCollision(int after, int start, int words) const {
  return FindCollision(false, after, start, words);
}
Collision CQJVKonfDoc::FindOWCollision(int after, int start, int words) const {
  return FindCollision(true, after, start, words);
}

// A range is free when nothing overlaps it and it ends at word 255 at the latest. The search
// jumps behind each colliding range and wraps to word 0 once.
bool CQJVKonfDoc::PlaceRange(bool outputs, CQJVModule& rec) const {
  int words = Words(rec, outputs);
  int& start = StartRef(rec, outputs);
  // A module without words in this direction needs no place, which -1 records; FindCollision
  // passes over such starts.
  if (words <= 0) {
    start = -1;
    return true;
  }
  if (start < 0) start = DefaultStart(rec.code);
  // The origin of the search is kept, as the pass after the wrap has to go only this far.
  const int s0 = start;
  int candidate = s0;
  bool wrapped = false;
  for (;;) {
    // With 256 words, a range of 4 starting at 254 would end at 258, so the search goes on at word
    // 0.
    if (candidate + words > kWords) {
      if (wrapped) return false;
      candidate = 0;
      wrapped = true;
      // If the search began at word 0, nothing lies before it that is still untried.
      if (candidate >= s0) return false;
      continue;
    }
    Collision c = FindCollision(outputs, -1, candidate, words);
    if (c.slot < 0) break;
    // Every start up to the end of the colliding range would overlap it as well, so those are
    // skipped.
    candidate = c.end;
    // From here on the first pass has already tried everything.
    if (wrapped && candidate >= s0) return false;
  }
  start = candidate;
  return true;
}

// On success the document owns the record and rec is empty. On failure rec stays with the caller
// with its former starts, the slot gets its old module back, and a message is shown.
bool CQJVKonfDoc::AllocateIO(int slot, ModulePtr& rec) {
  if (!rec || !ValidSlot(slot)) return false;
  auto& place = slots_[static_cast<std::size_t>(slot)];
  // The old module leaves the slot before the search, so the words it occupies count as free for
  // its successor.
  ModulePtr former = std::move(place);
  // PlaceRange may turn a negative start into the default one even when it fails, so both values
  // are kept for the way back.
  const int iw = rec->iwStart, ow = rec->owStart;
  if (!PlaceRange(false, *rec)) {
    rec->iwStart = iw;
    place = std::move(former);
    ErrorBox(Text(kStrNoFreeIW));
    return false;
  }
  if (!PlaceRange(true, *rec)) {
    // The inputs had already found a place, so their start is put back too.
    rec->iwStart = iw;
    rec->owStart = ow;
    place = std::move(former);
    ErrorBox(Text(kStrNoFreeOW));
    return false;
  }
  place = std::move(rec);
  // A pneumatic interface ends the terminal: nothing may sit behind it.
  if (place->code >= 64 && place->code <= 79)
    for (int n = slot + 1; n < kSlots; ++n) slots_[static_cast<std::size_t>(n)].reset();
  modified_ = true;
  return true;
}

// Text that does not parse as a module gives false without a message; a lack of free words is
// reported by AllocateIO.
bool CQJVKonfDoc::PasteModule(int slot, const std::string& clipboardText) {
  ModulePtr m = ParseClipboardText(clipboardText);
  return m && AllocateIO(slot, m);
}

// Takes over diagnosis only where both sides hold the same module. The modified flag is raised
// only if a value really differs, so repeating an identical upload does not mark the document. The
// uploaded records are released in any case.
void CQJVKonfDoc::TakeUploadedDiagnosis(std::array<ModulePtr, kSlots>& uploaded) {
  bool changed = false;
  for (int n = 0; n < kSlots; ++n) {
    CQJVModule* nominal = GetModule(n);
    const CQJVModule* actual = uploaded[static_cast<std::size_t>(n)].get();
    if (!nominal || !actual || !SameModule(*nominal, *actual)) continue;
    if (std::memcmp(nominal->diagnosis, actual->diagnosis, sizeof nominal->diagnosis) != 0) {
      std::memcpy(nominal->diagnosis, actual->diagnosis, sizeof nominal->diagnosis);
      changed = true;
    }
    for (std::size_t c = 0; c < nominal->channels.size() && c < actual->channels.size(); ++c) {
      if (nominal->channels[c].diagnosis != actual->channels[c].diagnosis) {
        nominal->channels[c].diagnosis = actual->channels[c].diagnosis;
        changed = true;
      }
    }
  }
  for (ModulePtr& m : uploaded) m.reset();
  if (changed) modified_ = true;
}

// The order matters: the reset provides defaults for entries the file lacks, and NoteLinesNotTaken
// needs the modules in place to tell which slots are occupied.
bool CQJVKonfDoc::Open(const std::string& path) {
  Reset();
  modified_ = true;
  ReadSysData(path);
  ReadModules(path);
  NoteLinesNotTaken(path);
  modified_ = false;
  return true;
}

// Collects the entries that reading did not use, each with a reason, since a later save writes
// only what the document holds.
void CQJVKonfDoc::NoteLinesNotTaken(const std::string& path) {
  notTaken_.clear();
  // file-io: CQJVKonfDoc::NoteLinesNotTaken
  for (const auto& [key, value] : plat::GetProfileSection(path, kSection)) {
    // An empty value holds nothing that a save could lose.
    if (value.empty() || plat::EqualNoCase(key, "SYS_DATA") || plat::EqualNoCase(key, "TRACE_PARAMS")) continue;
    const std::size_t bar = key.find('_');
    const std::string family = bar == std::string::npos ? std::string() : key.substr(0, bar);
    const std::string digits = bar == std::string::npos ? std::string() : key.substr(bar + 1);
    // Accepts slot numbers as they are written by SectionLines, without a leading zero: IO_7
    // passes, IO_07 does not. The limit of two digits also keeps std::stoi within its range.
    const bool numbered = !digits.empty() && digits.size() <= 2 && (digits.size() == 1 || digits[0] != '0') &&
                          digits.find_first_not_of("0123456789") == std::string::npos &&
                          std::stoi(digits) < kSlots;
    const bool known = numbered && (plat::EqualNoCase(family, "IO") || plat::EqualNoCase(family, "PARAM") ||
                                    plat::EqualNoCase(family, "IDLE") || plat::EqualNoCase(family, "FAIL"));
    // Entries of an occupied slot were used and are passed over. PARAM_5 without a module in slot
    // 5 is noted as belonging to a slot without a module.
    std::string why;
    if (!known)
      why = "no key of the configuration";
    else if (GetModule(std::stoi(digits)))
      continue;
    else if (plat::EqualNoCase(family, "IO"))
      why = "no module line";
    else
      why = "of a slot without a module";
    notTaken_.push_back(key + "=" + value + " (" + why + ")");
  }
}

// An absent or empty entry leaves the present bytes alone, which after a reset are the defaults.
void CQJVKonfDoc::ReadSysData(const std::string& path) {
  // file-io: CQJVKonfDoc::ReadSysData
  std::string sys = plat::GetProfileString(path, kSection, "SYS_DATA");
  if (!sys.empty()) ParseSysBytes(sysParams, sys);
  // file-io: CQJVKonfDoc::ReadSysData
  std::string trace = plat::GetProfileString(path, kSection, "TRACE_PARAMS");
  if (!trace.empty()) ParseSysBytes(traceParams, trace);
}

// Collisions in a file are shown and kept; the user mends them.
void CQJVKonfDoc::ReadModules(const std::string& path) {
  for (int n = 0; n < kSlots; ++n) {
    auto key = [n](const char* fmt) { return core::Format(fmt, n); };
    // file-io: CQJVKonfDoc::ReadModules
    ModulePtr m = ParseModuleLine(plat::GetProfileString(path, kSection, key("IO_%d")));
    // Without a usable IO line the slot stays empty, and its PARAM, IDLE and FAIL entries are not
    // read.
    if (!m) continue;
    if (m->iwWords > 0) {
      if (m->iwStart < 0) m->iwStart = DefaultStart(m->code);
      // The module is not in its slot yet, so the check meets only lower slots and never the
      // module itself.
      Collision c = FindIWCollision(-1, m->iwStart, m->iwWords);
      if (c.slot >= 0) ErrorBox(core::Format(Text(kStrIWCollision).c_str(), n, c.slot));
    }
    if (m->owWords > 0) {
      if (m->owStart < 0) m->owStart = DefaultStart(m->code);
      Collision c = FindOWCollision(-1, m->owStart, m->owWords);
      if (c.slot >= 0) ErrorBox(core::Format(Text(kStrOWCollision).c_str(), n, c.slot));
    }
    // file-io: CQJVKonfDoc::ReadModules
    std::string params = plat::GetProfileString(path, kSection, key("PARAM_%d"));
    if (!params.empty()) ParseParamBytes(m->params, params);
    // file-io: CQJVKonfDoc::ReadModules
    std::string idle = plat::GetProfileString(path, kSection, key("IDLE_%d"));
    if (!idle.empty()) ParseIdleValues(*m, idle);
    // file-io: CQJVKonfDoc::ReadModules
    std::string fail = plat::GetProfileString(path, kSection, key("FAIL_%d"));
    if (!fail.empty()) ParseFailValues(*m, fail);
    // Stored directly and not through AllocateIO, which would move a colliding module to other
    // words.
    slots_[static_cast<std::size_t>(n)] = std::move(m);
  }
}

// Empty slots produce no lines at all. Both WriteSection and Save take their content from here.
std::vector<std::pair<std::string, std::string>> CQJVKonfDoc::SectionLines() const {
  std::vector<std::pair<std::string, std::string>> lines;
  for (int n = 0; n < kSlots; ++n) {
    const CQJVModule* m = GetModule(n);
    if (!m) continue;
    lines.emplace_back(core::Format("IO_%d", n), FormatModuleLine(*m));
    lines.emplace_back(core::Format("PARAM_%d", n), FormatParamBytes(*m));
    lines.emplace_back(core::Format("IDLE_%d", n), FormatIdleValues(*m));
    lines.emplace_back(core::Format("FAIL_%d", n), FormatFailValues(*m));
  }
  lines.emplace_back("SYS_DATA", FormatSysBytes(sysParams));
  lines.emplace_back("TRACE_PARAMS", FormatSysBytes(traceParams));
  return lines;
}

// Writes the section alone: no rule check, no image, and the modified flag stays as it is.
bool CQJVKonfDoc::WriteSection(const std::string& path) const {
  // file-io: CQJVKonfDoc::WriteSection
  return plat::WriteProfileSection(path, kSection, SectionLines());
}

std::string ImagePathFor(const std::string& documentPath) {
  std::size_t sep = documentPath.find_last_of("\\/");
  return sep == std::string::npos ? std::string(kImageName) : documentPath.substr(0, sep + 1) + kImageName;
}

bool CQJVKonfDoc::Save(const std::string& path) {
  // A broken rule does not forbid saving: the user may confirm it, and cancelling leaves files and
  // modified flag untouched.
  if (int rule = CheckConfiguration()) {
    if (plat::MessageBox(RuleText(rule), "ZVK", plat::MB_OKCANCEL | plat::MB_ICONEXCLAMATION) != plat::IDOK)
      return false;
  }
  // The section and the image are one save: a file that does not take its part is named with the
  // system's reason, neither changes, and the change stays.
  plat::SaveSet save;
  // file-io: CQJVKonfDoc::Save
  save.WriteProfile(path, {plat::ProfileEdit{kSection, SectionLines(), {}, {}}});
  save.Write(ImagePathFor(path), ImageBytes());
  // file-io: CQJVKonfDoc::Save
  if (!core::CommitReported(save)) return false;
  modified_ = false;
  return true;
}

// Returns 0 if no rule is broken, otherwise the rule's number, which RuleText turns into a
// message.
int CQJVKonfDoc::CheckConfiguration() const {
  SlotCodes codes;
  for (int n = 0; n < kSlots; ++n)
    if (const CQJVModule* m = GetModule(n)) codes[static_cast<std::size_t>(n)] = m->code;
  return rio::CheckConfiguration(codes);
}

int CQJVKonfDoc::CheckAndReport() const {
  int rule = CheckConfiguration();
  if (rule)
    plat::MessageBox(RuleText(rule), "ZVK", plat::MB_OK | plat::MB_ICONEXCLAMATION);
  else
    plat::MessageBox(Text(kStrConfigOk), "ZVK", plat::MB_OK | plat::MB_ICONINFORMATION);
  return rule;
}

void CQJVKonfDoc::DefaultSettings(const DefaultChoice& choice) {
  if (choice.system) {
    GetSysParamDefaults(sysParams);
    GetTraceDefaults(traceParams);
  }
  // All starts are cleared before the first module is placed again. Otherwise modules still
  // waiting for their turn would block words with their old ranges.
  for (ModulePtr& m : slots_) {
    if (m && choice.mapping) m->iwStart = m->owStart = -1;
  }
  for (int n = 0; n < kSlots; ++n) {
    // Each module is taken out, changed and placed anew. Without the mapping choice it keeps its
    // start unless that range overlaps another module's, in which case it moves.
    ModulePtr m = std::move(slots_[static_cast<std::size_t>(n)]);
    if (!m) continue;
    if (choice.parameters) GetParamDefaults(m->catIndex, m->params);
    if (choice.idleFail) {
      for (QJVChannel& c : m->channels) {
        c.idleSet = c.failSet = true;
        c.idleValue = c.failValue = 0;
      }
    }
    std::string name = GetModuleName(m->catIndex);
    // The slot was emptied above, so a module that finds no room is gone after this message.
    if (!AllocateIO(n, m)) ErrorBox(core::Format(Text(kStrInsertFailed).c_str(), name.c_str()));
  }
  modified_ = true;
}

}  // namespace rio
