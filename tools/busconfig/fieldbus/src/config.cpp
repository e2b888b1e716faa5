#include "fieldbus/config.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "busconfig/project_files.h"
#include "busconfig/save_set.h"
#include "plat/files.h"
#include "plat/text.h"

namespace fieldbus {

namespace {

std::vector<TypeEntry> TypesOf(const std::string& bytes, std::size_t recordSize) {
  std::vector<TypeEntry> list;
  // A trailing partial record is the end of the file.
  for (std::size_t at = 0; at + recordSize <= bytes.size() && list.size() < kTypeListMax; at += recordSize)
    list.push_back(TypeOfRecord(reinterpret_cast<const unsigned char*>(bytes.data() + at)));
  return list;
}

// A file held (not read whole) is not deleted.
void RemoveIfThere(const std::string& dir, const char* name) {
  // file-io: RemoveIfThere
  if (auto p = plat::ResolveInDir(dir, name); p && !plat::HeldReason(*p)) std::remove(p->c_str());
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

std::string TypeRecord(const TypeEntry& t) {
  std::string r(kTypeRecordSize, '\0');
  const std::size_t len = std::min(t.name.size(), kTypeNameMax);
  r[0] = static_cast<char>(t.code);
  r[1] = static_cast<char>(t.ewDefault);
  r[2] = static_cast<char>(t.awDefault);
  r[3] = static_cast<char>(len);
  r.replace(4, len, t.name, 0, len);
  return r;
}

TypeEntry TypeOfRecord(const unsigned char* record) {
  TypeEntry t;
  t.code = record[0];
  t.ewDefault = record[1];
  t.awDefault = record[2];
  const std::size_t len = std::min<std::size_t>(record[3], kTypeNameMax);
  t.name.assign(reinterpret_cast<const char*>(record + 4), len);
  return t;
}

int CycleTimeMicros(const std::array<std::uint8_t, kConfigSize>& nominal) {
  int n = 0, s = 0;
  for (std::size_t p = 1; p < kNumbers; ++p) {
    const std::uint8_t* r = &nominal[p * kRecordSize];
    if (r[0] == 0) continue;
    ++n;
    if (CyclicType(r[0])) s += r[3] + r[6];
  }
  const int t = n * 270 + s * 40;
  return t < 4000 ? 4000 : t;
}

std::string MillisecondsText(int micros) {
  std::string t = std::to_string(micros);
  if (t.size() < 4) t.insert(0, 4 - t.size(), '0');
  std::string whole = t.substr(0, t.size() - 3), fraction = t.substr(t.size() - 3);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return fraction.empty() ? whole : whole + "." + fraction;
}

std::string CycleTimePanelText(const busconfig::TextList& texts, const std::array<std::uint8_t, kConfigSize>& nominal) {
  return texts.TextOf("CycleTimeText") + MillisecondsText(CycleTimeMicros(nominal)) + " ms.";
}

Configuration::Configuration(std::string dir, const busconfig::Messages& messages,
                             std::function<std::uint8_t()> random)
    : dir_(std::move(dir)), messages_(messages), random_(std::move(random)) {}

std::uint8_t Configuration::Draw() {
  if (!random_) {
    static std::mt19937 gen(static_cast<unsigned>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    random_ = [] { return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(gen)); };
  }
  for (int guard = 0; guard < 1000; ++guard)
    if (const std::uint8_t v = random_()) return v;
  return 1;
}

void Configuration::ClearComments() {
  for (auto& c : comments) c.clear();
}

int Configuration::CountParticipants() const {
  int n = 0;
  for (int p = 1; p < kNumbers; ++p) n += Code(p) != 0;
  return n;
}

bool Configuration::WriteParticipant(int number, std::uint8_t code, int ew, int aw, const std::string& comment) {
  if (number < 1 || number >= kNumbers || code == 0 || comment.size() > kCommentMax) return false;
  const int factor = DoubledCounts(code) ? 2 : 1;
  if (ew < 0 || aw < 0 || ew * factor > 255 || aw * factor > 255) return false;
  std::uint8_t* r = &nominal[Offset(number)];
  r[0] = code;
  r[1] = r[2] = r[4] = r[5] = 0;
  r[3] = static_cast<std::uint8_t>(ew * factor);
  r[6] = static_cast<std::uint8_t>(aw * factor);
  comments[static_cast<std::size_t>(number)] = comment;
  return true;
}

void Configuration::ClearParticipant(int number) {
  if (number < 1 || number >= kNumbers) return;
  std::fill_n(&nominal[Offset(number)], kRecordSize, 0);
  comments[static_cast<std::size_t>(number)].clear();
}

const TypeEntry* Configuration::FindType(std::uint8_t code) const {
  for (const auto& t : types)
    if (t.code == code) return &t;
  return nullptr;
}

std::string Configuration::TypeNameOf(std::uint8_t code) const {
  const TypeEntry* t = FindType(code);
  return t ? t->name : messages_.texts.TextOf("UnknownTyp");
}

std::string Configuration::TypeName(int number) const { return TypeNameOf(Code(number)); }

std::string Configuration::CountTextOf(std::uint8_t code, std::uint8_t stored, bool ew) const {
  const TypeEntry* t = FindType(code);
  if (t == nullptr || (ew ? t->ewDefault : t->awDefault) != kPerParticipant) return {};
  return NumberText(DoubledCounts(code) ? stored / 2 : stored);
}

std::string Configuration::EwText(int number) const { return CountTextOf(Code(number), StoredEw(number), true); }
std::string Configuration::AwText(int number) const { return CountTextOf(Code(number), StoredAw(number), false); }

std::string Configuration::NumberText(int number) {
  std::string s = std::to_string(number);
  return s.size() < 2 ? "0" + s : s;
}

namespace {

std::string Count(std::size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Why the whole records of CR.TYP are no type list to write back as read; empty when they are one.
std::string TypeListFault(const std::string& bytes) {
  for (std::size_t at = 0; at + kTypeRecordSize <= bytes.size() && at < kTypeListMax * kTypeRecordSize;
       at += kTypeRecordSize) {
    const auto* r = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    // A type code 0 is read as an entry (the save asks before it drops what follows it); a name
    // longer than its field is no type record.
    if (r[3] > kTypeNameMax) return "it holds records that are no participant types";
  }
  return {};
}

// The same for the records of CR.CFG: the entry editor writes 0 into both words of every record.
std::string ConfigFault(std::string_view records) {
  for (std::size_t p = 1; (p + 1) * kRecordSize <= records.size(); ++p) {
    const auto* r = reinterpret_cast<const unsigned char*>(records.data() + p * kRecordSize);
    if (r[1] || r[2] || r[4] || r[5]) return "it holds records that are no participants";
  }
  return {};
}

std::string CommentFault(const std::string& bytes) {
  for (std::size_t at = 0; at + kCommentRecordSize <= bytes.size(); at += kCommentRecordSize) {
    const auto* r = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    if (r[1] < 1 || r[1] >= kNumbers || r[3] > kCommentMax) return "it holds records that are no comments";
  }
  return {};
}

// A record file whose last record is cut: its whole records are read and the cut end is not.
// Empty when the file ends with a whole record.
std::string CutEnd(std::size_t size, std::size_t recordSize) {
  const std::size_t tail = size % recordSize;
  if (tail == 0) return {};
  const std::size_t whole = size / recordSize;
  return "it ends " + Count(tail, "byte") + " into a record of " + std::to_string(recordSize) + " bytes: " +
         (whole == 1 ? std::string("the whole record before it is read") : "the " + Count(whole, "whole record") + " before it are read") +
         ", the cut end is not";
}

// CR.CFG is one table of 100 records: what a file of another size holds of it.
std::string TableCut(std::size_t size) {
  if (size == kConfigSize) return {};
  const std::string holds = "it holds " + Count(size, "byte") + ", not " + std::to_string(kConfigSize);
  if (size > kConfigSize) return holds + ": its 100 records are read, the " + Count(size - kConfigSize, "byte") + " after them are not";
  if (size < kRecordSize) return holds + ", and no whole record";
  const std::size_t whole = size / kRecordSize;
  return holds + (whole == 1 ? std::string(": its first record is read") : ": its first " + Count(whole, "record") + " are read") +
         ", the rest of the table is not there";
}

}  // namespace

void Configuration::LoadProjectFiles() {
  ClearNominal();
  ClearComments();
  types.clear();
  typeReadError = configMissing = configReadError = commentReadError = false;
  unread_.Clear();
  const std::string typPath = plat::InDir(dir_, "CR.TYP"), cfgPath = plat::InDir(dir_, "CR.CFG"),
                    ccPath = plat::InDir(dir_, "CC.CFG");
  // A file left unread because an earlier one failed is kept from every write as well.
  auto holdUnread = [&](const std::string& path, const char* because) {
    // file-io: Configuration::LoadProjectFiles
    if (plat::ReadFileContent(path).Missing()) return;
    unread_.Add(path, std::string("it was not read, since ") + because + " could not be");
  };
  // A file whose end is cut: what it holds before the cut is taken, said once, and the file is
  // kept when a save replaces it.
  auto cutEnd = [&](const std::string& path, const std::string& why) {
    if (why.empty()) return;
    unread_.Add(path, why);
    busconfig::FileErrorBox(messages_, "CutFile", path, why);
  };

  const busconfig::ProjectFile typ = busconfig::ReadProjectFile(typPath);
  std::string why = typ.why;
  if (typ.data) {
    why = TypeListFault(*typ.data);
    if (why.empty()) types = TypesOf(*typ.data, kTypeRecordSize);
  }
  if (!why.empty()) {
    typeReadError = true;
    unread_.Add(typPath, why);
    saveCounter = Draw();
    busconfig::FileErrorBox(messages_, "TypReadError", typPath, why);
    holdUnread(cfgPath, "CR.TYP");
    holdUnread(ccPath, "CR.TYP");
    return;
  }
  if (typ.data) cutEnd(typPath, CutEnd(typ.data->size(), kTypeRecordSize));

  const busconfig::ProjectFile cfg = busconfig::ReadProjectFile(cfgPath);
  why = cfg.why;
  std::string cut;
  if (cfg.missing) {
    configMissing = true;
  } else if (cfg.data) {
    // The whole records of the table; a participant after a cut is not there.
    const std::string_view records(cfg.data->data(), std::min(cfg.data->size(), kConfigSize) / kRecordSize * kRecordSize);
    if ((why = ConfigFault(records)).empty()) {
      std::copy(records.begin(), records.end(), nominal.begin());
      cut = TableCut(cfg.data->size());
    }
  }
  if (!why.empty()) {
    // Records that are no participants are no configuration: it starts empty.
    configReadError = true;
    ClearNominal();
  }
  const std::uint8_t drawn = Draw();
  if (configMissing || configReadError) {
    saveCounter = drawn;
  } else {
    // A counter of 0 would never come from a save (nor from a file cut before it); it is
    // replaced like a missing one.
    saveCounter = nominal[2] != 0 ? nominal[2] : drawn;
    nominal[2] = 0;
  }
  if (configReadError) {
    unread_.Add(cfgPath, why);
    busconfig::FileErrorBox(messages_, "CfgReadError", cfgPath, why);
    holdUnread(ccPath, "CR.CFG");
  }
  cutEnd(cfgPath, cut);
  if (configMissing || configReadError) return;

  const busconfig::ProjectFile cc = busconfig::ReadProjectFile(ccPath);
  why = cc.why;
  cut.clear();
  if (cc.data) {
    why = CommentFault(*cc.data);
    for (std::size_t at = 0; at + kCommentRecordSize <= cc.data->size(); at += kCommentRecordSize) {
      const auto* rec = reinterpret_cast<const unsigned char*>(cc.data->data() + at);
      if (rec[1] < 1 || rec[1] >= kNumbers) continue;
      const std::size_t len = std::min<std::size_t>(rec[3], kCommentMax);
      comments[rec[1]].assign(reinterpret_cast<const char*>(rec + 4), len);
    }
    if (why.empty()) cut = CutEnd(cc.data->size(), kCommentRecordSize);
  }
  if (!why.empty()) {
    commentReadError = true;
    unread_.Add(ccPath, why);
    busconfig::FileErrorBox(messages_, "CcReadError", ccPath, why);
  }
  cutEnd(ccPath, cut);
}

bool Configuration::ReadPatternFile(const std::string& path) {
  pattern.clear();
  // file-io: Configuration::ReadPatternFile
  const plat::FileContent c = plat::ReadFileContent(path);
  if (c.Missing()) {
    messages_.Error("NoPatternFile");
    return false;
  }
  if (!c.data) {
    // There but not readable (no permission, a folder): not "not found".
    busconfig::FileErrorBox(messages_, "PatternReadError", std::filesystem::absolute(path).string(),
                            "it could not be read (" + plat::SystemErrorText(c.err) + ")");
    return false;
  }
  // The page rebuilds the project's type list from the catalogue: a record cut off would drop
  // its type from the project at the next toggle, so a cut catalogue opens no page.
  const std::size_t read = std::min(c.data->size(), kTypeListMax * kPatternRecordSize);
  if (const std::size_t tail = read % kPatternRecordSize; tail != 0) {
    busconfig::FileErrorBox(messages_, "PatternCut", std::filesystem::absolute(path).string(),
                            "it ends " + Count(tail, "byte") + " into its record " +
                                std::to_string(read / kPatternRecordSize + 1) + " of " +
                                std::to_string(kPatternRecordSize) + " bytes");
    return false;
  }
  pattern = TypesOf(*c.data, kPatternRecordSize);
  return true;
}

void Configuration::DeleteOutdatedObjects() {
  for (const std::string& name : plat::ListDir(dir_, "C*.OBJ")) {
    if (Upper(name).rfind('C', 0) != 0) continue;
    // A module's object is its source's name before the first dot, then the controller type
    // and ".OBJ" (older ones without the type): the object itself goes, whatever its dots.
    const std::string stem = name.substr(0, name.find('.'));
    for (const char* ext : {".AWL", ".KOP", ".BAS"}) {
      if (plat::ResolveInDir(dir_, stem + ext)) {
        RemoveIfThere(dir_, name.c_str());
        break;
      }
    }
  }
}

std::string Configuration::TypesDropped() const {
  const std::size_t written = std::min(types.size(), kTypeListWritten);
  for (std::size_t i = 0; i < written; ++i) {
    if (types[i].code != 0) continue;
    const std::size_t after = written - i - 1;
    if (after == 0) return {};
    return "its record " + std::to_string(i + 1) + " has the type code 0, so a save writes only the " +
           Count(i, "type") + " before it: the " + Count(after, "type") + " after it would be lost";
  }
  return {};
}

bool Configuration::SaveProject() {
  // The type list is written up to its first entry with code 0: the entries behind it go only
  // when the user agrees, and the file as it is now is kept.
  const std::string typPath = plat::InDir(dir_, "CR.TYP");
  if (const std::string dropped = TypesDropped(); !dropped.empty() && !dropAgreed_) unread_.Add(typPath, dropped);
  // What could not be read is still on disk; the save replaces it only when told to, and its
  // bytes are kept beside it.
  if (!unread_.MayReplace(messages_, "ReplaceUnread")) return false;
  dropAgreed_ = dropAgreed_ || !TypesDropped().empty();
  typeReadError = configReadError = commentReadError = false;
  saveCounter = saveCounter == 255 ? 1 : static_cast<std::uint8_t>(saveCounter + 1);
  const int count = CountParticipants();

  // The four files are one save: all of them or none.
  plat::SaveSet save;
  if (count > 0) {
    std::string image(reinterpret_cast<const char*>(nominal.data()), kConfigSize);
    image[2] = static_cast<char>(saveCounter);
    save.Write(plat::InDir(dir_, "CR.CFG"), image);
  } else {
    for (const char* n : {"CR.CFG", "CWARN.CFG"})
      if (auto p = plat::ResolveInDir(dir_, n)) save.Remove(*p);
  }
  std::string comments;
  for (int p = 1; p < kNumbers; ++p) {
    const std::string& c = this->comments[static_cast<std::size_t>(p)];
    if (c.empty()) continue;
    std::string r(kCommentRecordSize, '\0');
    const std::size_t len = std::min(c.size(), kCommentMax);
    r[0] = '2';
    r[1] = static_cast<char>(p);
    r[2] = 'X';
    r[3] = static_cast<char>(len);
    r.replace(4, len, c, 0, len);
    comments += r;
  }
  if (!comments.empty()) save.Write(plat::InDir(dir_, "CC.CFG"), comments);
  else if (auto p = plat::ResolveInDir(dir_, "CC.CFG")) save.Remove(*p);
  std::string records;
  for (std::size_t i = 0; i < types.size() && i < kTypeListWritten && types[i].code != 0; ++i)
    records += TypeRecord(types[i]);
  save.Write(typPath, records);
  if (count > 0) save.Write(plat::InDir(dir_, "CWARN.CFG"), {});
  if (!save.Commit()) {
    busconfig::SaveErrorBox(messages_, "FileIOError");
    return false;
  }
  DeleteOutdatedObjects();
  return true;
}

}  // namespace fieldbus
