/*
 * Keeps one description per box name, with its pin table, help text, header and picture, and
 * answers lookups by name without regard to case. The entries live in a vector kept sorted for
 * binary search, so Insert and FindBuiltIn must use the same ordering. Find tries that vector
 * first, then asks the host for a module file and adds an entry filled from it, and as a last
 * resort hands out one shared fallback. Refresh reads the module files again and keeps a replaced
 * table until DropPrevious or the next Refresh. The PouHost methods at the end answer from Find.
 */
#include "ladder/pou_list.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "editors/operand.h"
#include "ladder/iec.h"
#include "plat/files.h"
#include "plat/ini.h"

namespace ladder {
namespace {

bool Less(std::string_view a, std::string_view b) {
  return editors::ToUpperAnsi(a) < editors::ToUpperAnsi(b);
}

// Gives a table the pins IN1 to IN7 and OUT1 to OUT7, used where no module file can be read.
void AddDefaults(VarTable& t) {
  for (int i = 1; i <= 7; ++i) t.AddVariable("IN" + std::to_string(i), '$', LDCreateType(3));
  for (int i = 1; i <= 7; ++i) t.AddVariable("OUT" + std::to_string(i), '%', LDCreateType(3));
}

// A negative number selects a form that takes the language alone: "FU%d_%s" with 32 and "GB" gives
// FU32_GB, "INFO_%s" with -1 gives INFO_GB. The result is cut at 31 characters.
std::string Key(const char* form, int n, const std::string& lang) {
  char buf[32];
  if (n >= 0) std::snprintf(buf, sizeof buf, form, n, lang.c_str());
  else std::snprintf(buf, sizeof buf, form, lang.c_str());
  return buf;
}

// The value for the language, else for "GB"; empty when neither is there.
std::string Lookup(const std::string& path, const char* form, int n, const std::string& lang) {
  // file-io: Lookup
  std::string v = plat::GetProfileString(path, "MODULE", Key(form, n, lang)).substr(0, 79);
  // file-io: Lookup
  if (v.empty()) v = plat::GetProfileString(path, "MODULE", Key(form, n, "GB")).substr(0, 79);
  return v;
}

}  // namespace

PouType PouDescription::Type() const {
  IecScanner s(header);
  if (s.NextToken() != kTokKeyword) return PouType::kUnknown;
  switch (s.GetCode()) {
    case 25: return PouType::kProgram;
    case 26: return PouType::kFunction;
    case 27: return PouType::kFunctionBlock;
    default: return PouType::kUnknown;
  }
}

std::string PouDescription::KindText() const { return PouKindText(header); }

PouDescriptionList::PouDescriptionList(const Host& host) : host_(host) {
  // The fallback stays outside list_, so no search of the list can return it.
  default_ = std::make_unique<PouDescription>();
  default_->name = "???";
  default_->header = "PROGRAM";
  default_->table = std::make_unique<VarTable>(25, "POU");
  AddDefaults(*default_->table);
  for (const char* name : {"<", "<=", ">", ">=", "=", "<>"}) {
    auto d = std::make_unique<PouDescription>();
    d->name = name;
    d->header = "PROGRAM";
    d->table = std::make_unique<VarTable>(25, name);
    d->table->AddVariable("IN1", '$', LDCreateType(0));
    d->table->AddVariable("IN2", '$', LDCreateType(3));
    d->table->AddVariable("IN3", '$', LDCreateType(3));
    d->table->AddVariable("OUT", '%', LDCreateType(0));
    Insert(std::move(d));
  }
  // Built here without a host call: the host may be a class still being constructed.
  for (const char* name : {"Timer", "Counter"}) {
    auto d = std::make_unique<PouDescription>();
    d->name = name;
    d->header = "FUNCTION_BLOCK";
    d->table = std::make_unique<VarTable>(25, name);
    d->table->AddVariable("IN1", '$', LDCreateType(3));
    Insert(std::move(d));
  }
}

// Entries are held by pointer, so an insertion moves only the pointers, and descriptions handed
// out earlier stay where they are.
void PouDescriptionList::Insert(std::unique_ptr<PouDescription> d) {
  auto at = std::lower_bound(list_.begin(), list_.end(), d->name,
                             [](const auto& e, const std::string& n) { return Less(e->name, n); });
  list_.insert(at, std::move(d));
}

// Appends to the table without clearing it, so callers pass a fresh one. A pin is named by its
// key, such as FU32_GB, built with the host's language even where the text came from the GB
// fallback.
void PouDescriptionList::ReadMfu(PouDescription& d, const std::string& path) const {
  std::string lang = host_.Language();
  d.file = path;
  d.help.clear();
  std::string info = Lookup(path, "INFO_%s", -1, lang);
  if (!info.empty()) d.help = info + "\r\n";
  for (int n = 32; n <= 39; ++n) {
    std::string v = Lookup(path, "FU%d_%s", n, lang);
    if (v.empty()) continue;  // the numbers keep their gaps
    d.table->AddVariable(Key("FU%d_%s", n, lang), '$', LDCreateType(3));
    d.help += host_.InputParamText(n - 32, v);
  }
  for (int n = 32; n <= 39; ++n) {
    std::string v = Lookup(path, "FO%d_%s", n, lang);
    if (v.empty()) continue;
    d.table->AddVariable(Key("FO%d_%s", n, lang), '%', LDCreateType(3));
    d.help += host_.OutputParamText(n - 32, v);
  }
}

void PouDescriptionList::LoadPicture(PouDescription& d) const {
  if (d.pictureLoaded) return;
  // Set before the search, so that a picture that is not found is not looked for again until the
  // flag is reset.
  d.pictureLoaded = true;
  std::string internal = host_.BoxInternalName(d.name);
  if (!internal.empty() && internal[0] == '@') internal.erase(0, 1);
  // The name comes from a program file: it must stay a plain name inside each folder.
  const std::string file = internal + ".bmp";
  if (internal.empty() || !plat::IsPlainName(file)) return;
  for (const std::string& folder : pictureFolders_) {
    const std::optional<std::string> path = plat::ResolveInDir(folder, file);
    if (!path) continue;
    FileStream stream(*path, FileStream::kRead);
    if (!stream.IsOpen()) continue;
    d.picture = LDReadBitmap(stream);
    return;
  }
}

// Also finds modules that Find has added earlier. The method is const, yet it may load the entry's
// picture.
const PouDescription* PouDescriptionList::FindBuiltIn(std::string_view boxName) const {
  if (boxName.empty() || boxName == "???" || IECStartsWithOperator(boxName)) return nullptr;
  auto at = std::lower_bound(list_.begin(), list_.end(), boxName,
                             [](const auto& e, std::string_view n) { return Less(e->name, n); });
  // The search gives the first entry not ordered before the name, which may be a different one, so
  // equality is tested here.
  if (at == list_.end() || !editors::EqualsNoCase((*at)->name, boxName)) return nullptr;
  LoadPicture(**at);
  return at->get();
}

const PouDescription* PouDescriptionList::Find(std::string_view boxName) {
  if (boxName.empty() || boxName == "???") return nullptr;
  if (IECStartsWithOperator(boxName)) return nullptr;
  if (const PouDescription* d = FindBuiltIn(boxName)) return d;
  std::string mfu, comment;
  if (!host_.ModuleFile(boxName, mfu, comment)) {
    // One shared description for every unknown name; it bears the last name looked up.
    // Renamed in place: a caller may still hold the table of the name looked up before.
    if (default_->name != boxName) {
      default_->name = std::string(boxName);
      default_->table->SetName(boxName);
      default_->picture.reset();
      default_->pictureLoaded = false;
    }
    LoadPicture(*default_);
    return default_.get();
  }
  auto d = std::make_unique<PouDescription>();
  d->name = std::string(boxName);
  d->comment = comment;
  d->header = "PROGRAM";
  d->table = std::make_unique<VarTable>(25, boxName);
  if (::access(mfu.c_str(), R_OK) == 0) ReadMfu(*d, mfu);
  else AddDefaults(*d->table);
  LoadPicture(*d);
  const PouDescription* result = d.get();
  Insert(std::move(d));
  return result;
}

int PouDescriptionList::Refresh() {
  for (auto& d : list_) {
    // Frees the table that an earlier refresh replaced, so nothing may still point into it at this
    // time.
    d->previous.reset();
    std::string mfu, comment;
    if (host_.ModuleFile(d->name, mfu, comment)) {
      d->comment = comment;
      d->picture.reset();
      d->pictureLoaded = false;
      if (::access(mfu.c_str(), R_OK) == 0) {
        // A new table: the old one tells the boxes which parameter each pin stood for.
        auto fresh = std::make_unique<VarTable>(d->table->KindCode(), d->table->GetName());
        d->previous = std::exchange(d->table, std::move(fresh));
        ReadMfu(*d, mfu);
        continue;
      }
    }
    // Help text marks a table that was read from a module file which can no longer be reached, so
    // the default pins take over. Entries without help, such as Timer and Counter as built, keep
    // their tables.
    if (!d->help.empty()) {
      d->table->Clear();
      AddDefaults(*d->table);
      d->help.clear();
    }
  }
  return 1;
}

void PouDescriptionList::DropPrevious() {
  for (auto& d : list_) d->previous.reset();
}

// Writes to out only when it returns true. With wantText false the answer is false even for a
// known module.
bool PouDescriptionList::InfoText(std::string_view boxName, bool wantText,
                                  std::string& out) const {
  std::string mfu, comment;
  if (!host_.ModuleFile(boxName, mfu, comment) || !wantText) return false;
  std::string v = Lookup(mfu, "INFO_%s", -1, host_.Language());
  if (v.empty()) return false;
  out = v;
  return true;
}

PouType PouHost::PouTypeOf(std::string_view name) const {
  const PouDescription* d = list_.Find(name);
  return d ? d->Type() : PouType::kUnknown;
}

std::string PouHost::PouOutputName(std::string_view name, int i) const {
  const PouDescription* d = list_.Find(name);
  const Variable* v = d && d->table ? d->table->GetOutput(i) : nullptr;
  return v && v->Name() ? std::string(v->Name()) : std::string();
}

// A missing description gives -1, which keeps it apart from a box with no outputs.
int PouHost::PouOutputCount(std::string_view name) const {
  const PouDescription* d = list_.Find(name);
  return d && d->table ? d->table->OutputCount() : -1;
}

}  // namespace ladder
