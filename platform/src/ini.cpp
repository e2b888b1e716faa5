#include "plat/ini.h"
#include "plat/save_set.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "plat/files.h"
#include "plat/text.h"

namespace plat {

namespace {

// A failed write is told to the user once the write lock is let go: the report shows a box,
// whose event loop may write settings again.
thread_local bool t_reportPending = false;
struct ReportAfterUnlock {
  ReportAfterUnlock() = default;
  ReportAfterUnlock(const ReportAfterUnlock&) = delete;
  ReportAfterUnlock& operator=(const ReportAfterUnlock&) = delete;
  ~ReportAfterUnlock() {
    if (!t_reportPending) return;
    t_reportPending = false;
    ReportSettingsWriteFailure();
  }
};

// One lock for every profile write of the process: read-modify-write must not interleave.
std::mutex& WriteLock() {
  static std::mutex m;
  return m;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) { return EqualNoCase(a, b); }

enum class Kind { Other, Section, Key };

// Name and value are kept as offsets, so lines can move inside the vector.
struct Line {
  std::string text;  // as in the file, without its line end
  Kind kind = Kind::Other;
  std::size_t nameAt = 0, nameLen = 0;
  std::size_t valueAt = 0, valueLen = 0;
  std::string_view name() const { return std::string_view(text).substr(nameAt, nameLen); }
  std::string_view value() const { return std::string_view(text).substr(valueAt, valueLen); }
};

Line Classify(std::string text) {
  Line l;
  l.text = std::move(text);
  std::string_view all(l.text);
  auto at = [&](std::string_view part) { return static_cast<std::size_t>(part.data() - all.data()); };
  std::string_view t = Trim(all);
  if (t.empty() || t.front() == ';') return l;
  if (t.front() == '[') {
    std::string_view inner = t.substr(1);
    auto close = inner.find(']');
    if (close != std::string_view::npos) inner = inner.substr(0, close);
    inner = Trim(inner);
    l.kind = Kind::Section;
    l.nameAt = inner.empty() ? 0 : at(inner);
    l.nameLen = inner.size();
    return l;
  }
  auto eq = t.find('=');
  if (eq == std::string_view::npos) return l;
  std::string_view key = Trim(t.substr(0, eq));
  if (key.empty()) return l;
  std::string_view value = Trim(t.substr(eq + 1));
  l.kind = Kind::Key;
  l.nameAt = at(key);
  l.nameLen = key.size();
  l.valueAt = value.empty() ? 0 : at(value);
  l.valueLen = value.size();
  return l;
}

// The file as lines, each kept verbatim for the rewrite.
struct Profile {
  std::vector<Line> lines;

  static Profile Parse(const std::string& data) {
    Profile p;
    std::size_t count = 1;
    for (char c : data)
      if (c == '\n') ++count;
    p.lines.reserve(count);
    std::size_t pos = 0;
    while (pos < data.size()) {
      auto nl = data.find('\n', pos);
      std::size_t end = nl == std::string::npos ? data.size() : nl;
      std::size_t stop = end;
      if (stop > pos && data[stop - 1] == '\r') --stop;
      p.lines.push_back(Classify(data.substr(pos, stop - pos)));
      pos = nl == std::string::npos ? data.size() : nl + 1;
    }
    return p;
  }

  // The file a write starts from. One that is there but cannot be read, or holds bytes that are
  // no profile text, is not a file of defaults: the write is refused (and the damaged file held),
  // so its bytes stay until the user agreed to replace it.
  static std::optional<Profile> Load(const std::string& path) {
    if (std::optional<std::string> held = HeldReason(path)) {
      RefuseWrite(path, EPERM, *held);
      t_reportPending = true;
      return std::nullopt;
    }
    FileContent c = ReadFileContent(path);
    if (c.Missing()) return Profile{};
    if (!c.data) {
      const std::string why = "it could not be read (" + SystemErrorText(c.err) + ")";
      HoldFile(path, why);
      RefuseWrite(path, c.err, why);
      t_reportPending = true;
      return std::nullopt;
    }
    if (!IsProfileText(*c.data)) {
      const std::string why = "it holds bytes that are not settings text";
      HoldFile(path, why);
      RefuseWrite(path, EILSEQ, why);
      t_reportPending = true;
      return std::nullopt;
    }
    return Parse(*c.data);
  }

  // For reading only. A project file is read many times in a row while it does not change: the
  // parsed form of the last few files is used again as long as the file's bytes are the same.
  static std::shared_ptr<const Profile> Read(const std::string& path) {
    struct Parsed {
      std::string path, data;
      std::shared_ptr<const Profile> profile;
    };
    static std::mutex mu;
    static std::deque<Parsed> recent;
    constexpr std::size_t kKeep = 4;
    auto data = ReadFile(path);
    if (!data) return std::make_shared<const Profile>();
    std::lock_guard<std::mutex> lock(mu);
    for (const Parsed& r : recent)
      if (r.path == path && r.data == *data) return r.profile;
    auto profile = std::make_shared<const Profile>(Parse(*data));
    std::erase_if(recent, [&](const Parsed& r) { return r.path == path; });
    recent.push_front(Parsed{path, std::move(*data), profile});
    if (recent.size() > kKeep) recent.pop_back();
    return profile;
  }

  std::string Serialize() const {
    std::string out;
    for (const auto& l : lines) {
      out += l.text;
      out += "\r\n";
    }
    return out;
  }

  // Index of the first header of section, or npos.
  std::size_t FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].kind == Kind::Section && SameName(lines[i].name(), section)) return i;
    return npos;
  }
  // One past the last line of the section that starts at header.
  std::size_t SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != Kind::Section) ++i;
    return i;
  }
  std::size_t FindKey(std::size_t header, std::string_view key) const {
    std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i)
      if (lines[i].kind == Kind::Key && SameName(lines[i].name(), key)) return i;
    return npos;
  }

  void Insert(std::size_t at, std::string text) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Classify(std::move(text)));
  }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
};

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

std::optional<std::string> Lookup(const std::string& path, std::string_view section, std::string_view key) {
  const std::shared_ptr<const Profile> read = Profile::Read(path);
  const Profile& p = *read;
  std::size_t h = p.FindSection(Trim(section));
  if (h == Profile::npos) return std::nullopt;
  std::size_t k = p.FindKey(h, Trim(key));
  if (k == Profile::npos) return std::nullopt;
  return std::string(Unquote(p.lines[k].value()));
}

// Copies a double-NUL list, cutting it to size with the classic size-2 result.
std::size_t CopyList(const std::vector<std::string>& items, char* buf, std::size_t size) {
  if (size == 0 || buf == nullptr) return 0;
  if (size == 1) {
    buf[0] = '\0';
    return 0;
  }
  std::string all;
  for (const auto& s : items) {
    all += s;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    std::memcpy(buf, all.data(), all.size());
    buf[all.size()] = '\0';
    if (all.empty() && size >= 2) buf[1] = '\0';
    return all.size();
  }
  std::memcpy(buf, all.data(), size - 2);
  buf[size - 2] = '\0';
  buf[size - 1] = '\0';
  return size - 2;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

bool Store(const std::string& path, const Profile& p) {
  if (WriteFileAtomic(path, p.Serialize())) return true;
  t_reportPending = true;
  return false;
}

}  // namespace

std::string GetProfileString(const std::string& path, std::string_view section, std::string_view key,
                             std::string_view def) {
  auto v = Lookup(path, section, key);
  return v ? *v : std::string(def);
}

std::size_t GetProfileStringBuf(const std::string& path, const char* section, const char* key, const char* def,
                                char* buf, std::size_t size) {
  if (buf == nullptr || size == 0) return 0;
  if (section == nullptr) return CopyList(GetProfileSections(path), buf, size);
  if (key == nullptr) return CopyList(GetProfileKeys(path, section), buf, size);
  std::string v = GetProfileString(path, section, key, def ? def : "");
  std::size_t n = std::min(v.size(), size - 1);
  std::memcpy(buf, v.data(), n);
  buf[n] = '\0';
  return n;
}

long GetProfileInt(const std::string& path, std::string_view section, std::string_view key, long def) {
  auto v = Lookup(path, section, key);
  if (!v || v->empty()) return def;
  std::string_view s = *v;
  bool neg = false;
  if (!s.empty() && s.front() == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  unsigned long n = 0;  // wraps like the classic reader instead of overflowing
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<unsigned long>(c - '0');
  }
  return neg ? -static_cast<long>(n) : static_cast<long>(n);
}

std::vector<std::string> GetProfileKeys(const std::string& path, std::string_view section) {
  const std::shared_ptr<const Profile> read = Profile::Read(path);
  const Profile& p = *read;
  std::vector<std::string> keys;
  std::size_t h = p.FindSection(Trim(section));
  if (h == Profile::npos) return keys;
  std::size_t end = p.SectionEnd(h);
  for (std::size_t i = h + 1; i < end; ++i) {
    if (p.lines[i].kind != Kind::Key) continue;
    bool seen = false;
    for (const auto& k : keys) seen = seen || SameName(k, p.lines[i].name());
    if (!seen) keys.emplace_back(p.lines[i].name());
  }
  return keys;
}

std::vector<std::string> GetProfileSections(const std::string& path) {
  const std::shared_ptr<const Profile> read = Profile::Read(path);
  const Profile& p = *read;
  std::vector<std::string> names;
  for (const auto& l : p.lines) {
    if (l.kind != Kind::Section) continue;
    bool seen = false;
    for (const auto& n : names) seen = seen || SameName(n, l.name());
    if (!seen) names.emplace_back(l.name());
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> GetProfileSection(const std::string& path, std::string_view section) {
  const std::shared_ptr<const Profile> read = Profile::Read(path);
  const Profile& p = *read;
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t h = p.FindSection(Trim(section));
  if (h == Profile::npos) return out;
  std::size_t end = p.SectionEnd(h);
  for (std::size_t i = h + 1; i < end; ++i)
    if (p.lines[i].kind == Kind::Key) out.emplace_back(std::string(p.lines[i].name()), std::string(p.lines[i].value()));
  return out;
}

std::vector<std::pair<std::string, std::string>> GetProfileSectionValues(const std::string& path,
                                                                         std::string_view section) {
  const std::shared_ptr<const Profile> read = Profile::Read(path);
  const Profile& p = *read;
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t h = p.FindSection(Trim(section));
  if (h == Profile::npos) return out;
  std::size_t end = p.SectionEnd(h);
  std::unordered_set<std::string> seen;
  for (std::size_t i = h + 1; i < end; ++i) {
    if (p.lines[i].kind != Kind::Key) continue;
    std::string_view name = p.lines[i].name();
    if (seen.insert(FoldedName(name)).second)
      out.emplace_back(std::string(name), std::string(Unquote(p.lines[i].value())));
  }
  return out;
}

namespace {

enum class Edit { kRefused, kUnchanged, kChanged };

// One key written (or deleted) in the loaded file, as WriteProfileString describes.
Edit SetKey(Profile& p, std::string_view section, std::optional<std::string_view> key,
            std::optional<std::string_view> value) {
  section = Trim(section);
  if (key) key = Trim(*key);
  // A line break or a stray bracket or equals sign would write lines nobody can read back
  // (or plant other keys); refuse rather than corrupt the file.
  if (section.empty() || HasLineBreak(section) || section.find(']') != std::string_view::npos) return Edit::kRefused;
  if (key && (key->empty() || HasLineBreak(*key) || key->find('=') != std::string_view::npos ||
              key->front() == '[' || key->front() == ';'))
    return Edit::kRefused;
  if (key && value && HasLineBreak(*value)) return Edit::kRefused;

  std::size_t h = p.FindSection(section);
  if (!key) {  // delete the section
    if (h == Profile::npos) return Edit::kUnchanged;
    std::size_t end = p.SectionEnd(h);
    p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(h), p.lines.begin() + static_cast<std::ptrdiff_t>(end));
    return Edit::kChanged;
  }
  if (!value) {  // delete the key
    if (h == Profile::npos) return Edit::kUnchanged;
    std::size_t k = p.FindKey(h, *key);
    if (k == Profile::npos) return Edit::kUnchanged;
    p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(k));
    return Edit::kChanged;
  }

  if (h == Profile::npos) {
    p.Insert(p.lines.size(), "[" + std::string(section) + "]");
    p.Insert(p.lines.size(), std::string(*key) + "=" + std::string(*value));
    return Edit::kChanged;
  }
  std::size_t k = p.FindKey(h, *key);
  if (k != Profile::npos) {
    // Replace in place, keeping the key as the file spells it.
    std::string keep(p.lines[k].name());
    p.lines[k] = Classify(keep + "=" + std::string(*value));
    return Edit::kChanged;
  }
  // Append after the last non-blank line of the section, so blank separators stay in front of
  // the next section.
  std::size_t end = p.SectionEnd(h);
  std::size_t at = end;
  while (at > h + 1 && Trim(p.lines[at - 1].text).empty()) --at;
  p.Insert(at, std::string(*key) + "=" + std::string(*value));
  return Edit::kChanged;
}

}  // namespace

bool WriteProfileString(const std::string& path, std::string_view section, std::optional<std::string_view> key,
                        std::optional<std::string_view> value) {
  ReportAfterUnlock report;
  std::lock_guard<std::mutex> g(WriteLock());
  std::optional<Profile> p = Profile::Load(path);
  if (!p) return false;
  switch (SetKey(*p, section, key, value)) {
    case Edit::kRefused: return false;
    case Edit::kUnchanged: return true;
    case Edit::kChanged: break;
  }
  return Store(path, *p);
}

namespace {

// The file as WriteProfileSection leaves it; nullopt for lines that cannot be written.
bool ReplaceSection(Profile& p, std::string_view section, const std::vector<std::pair<std::string, std::string>>& lines);

// Whether the section and its lines can be written and read back as they are.
bool WritableSection(std::string_view section, const std::vector<std::pair<std::string, std::string>>& lines) {
  section = Trim(section);
  if (section.empty() || HasLineBreak(section) || section.find(']') != std::string_view::npos) return false;
  for (const auto& [k, v] : lines) {
    std::string_view key = Trim(k);
    if (key.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos || key.front() == '[' ||
        HasLineBreak(v))
      return false;
  }
  return true;
}

std::optional<Profile> WithSection(const std::string& path, std::string_view section,
                                   const std::vector<std::pair<std::string, std::string>>& lines) {
  if (!WritableSection(section, lines)) return std::nullopt;
  std::optional<Profile> loaded = Profile::Load(path);
  if (!loaded || !ReplaceSection(*loaded, section, lines)) return std::nullopt;
  return loaded;
}

bool ReplaceSection(Profile& p, std::string_view section, const std::vector<std::pair<std::string, std::string>>& lines) {
  section = Trim(section);
  std::size_t h = p.FindSection(section);
  std::size_t at;
  if (h == Profile::npos) {
    p.Insert(p.lines.size(), "[" + std::string(section) + "]");
    at = p.lines.size();
  } else {
    // The section's own lines go; comments inside it go with them, as the whole section is replaced.
    std::size_t end = p.SectionEnd(h);
    std::size_t keepFrom = end;
    while (keepFrom > h + 1 && Trim(p.lines[keepFrom - 1].text).empty()) --keepFrom;
    p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(h + 1),
                  p.lines.begin() + static_cast<std::ptrdiff_t>(keepFrom));
    at = h + 1;
  }
  for (const auto& [k, v] : lines) p.Insert(at++, std::string(Trim(k)) + "=" + v);
  return true;
}

}  // namespace

bool WriteProfileSection(const std::string& path, std::string_view section,
                         const std::vector<std::pair<std::string, std::string>>& lines) {
  ReportAfterUnlock report;
  std::lock_guard<std::mutex> g(WriteLock());
  std::optional<Profile> p = WithSection(path, section, lines);
  return p && Store(path, *p);
}

bool WriteProfileSectionAndString(const std::string& path, std::string_view section,
                                  const std::vector<std::pair<std::string, std::string>>& lines,
                                  std::string_view keySection, std::string_view key, std::string_view value) {
  ReportAfterUnlock report;
  std::lock_guard<std::mutex> g(WriteLock());
  std::optional<Profile> p = WithSection(path, section, lines);
  if (!p || SetKey(*p, keySection, key, value) == Edit::kRefused) return false;
  return Store(path, *p);
}

std::optional<std::string> ProfileTextWithSection(const std::string& path, std::string_view section,
                                                  const std::vector<std::pair<std::string, std::string>>& lines) {
  ReportAfterUnlock report;
  std::lock_guard<std::mutex> g(WriteLock());
  std::optional<Profile> p = WithSection(path, section, lines);
  if (!p) return std::nullopt;
  return p->Serialize();
}

std::optional<std::string> ProfileTextWithEdits(const std::string& path, const std::vector<ProfileEdit>& edits) {
  std::lock_guard<std::mutex> g(WriteLock());
  for (const ProfileEdit& e : edits)
    if (e.lines && !WritableSection(e.section, *e.lines)) {
      RefuseWrite(path, EINVAL);
      return std::nullopt;
    }
  std::optional<Profile> p = Profile::Load(path);
  // The save set's caller tells of the refusal, with the other files of its save.
  t_reportPending = false;
  if (!p) return std::nullopt;
  for (const ProfileEdit& e : edits) {
    if (e.lines) {
      ReplaceSection(*p, e.section, *e.lines);
      continue;
    }
    const std::optional<std::string_view> value =
        e.value ? std::optional<std::string_view>(*e.value) : std::optional<std::string_view>();
    if (SetKey(*p, e.section, std::string_view(e.key), value) == Edit::kRefused) {
      RefuseWrite(path, EINVAL);
      return std::nullopt;
    }
  }
  return p->Serialize();
}

bool IsProfileText(std::string_view data) {
  for (char ch : data) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1A) return false;
  }
  return true;
}

bool EndsWithLineEnd(std::string_view data) {
  while (!data.empty() && data.back() == 0x1A) data.remove_suffix(1);
  if (data.empty() || data.back() == '\n') return true;
  // A lone CR ends a file of CR lines; one of CR LF lines that ends so was cut between the two.
  return data.back() == '\r' && data.find('\n') == std::string_view::npos;
}

}  // namespace plat
