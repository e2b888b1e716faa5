/*
 * Supplies the diagnosis pages with module and channel diagnosis, system data and system status.
 * Each Read uploads its part through the PageTerminal and stores it in the document; without a
 * terminal or after a failed upload it returns false and the earlier data stays. SystemDataPage
 * and SystemStatusPage also keep their own copy of the bytes, taken from the document on
 * construction and renewed by Read, while DiagPage looks into the document at each call. Asker
 * provides the query that fetches error texts from the terminal.
 */
#include "remoteio/diag_page.h"

#include <core/services.h>
#include <plat/ini.h>
#include <plat/resources.h>

#include <algorithm>
#include <cstring>

#include "remoteio/catalog.h"
#include "strings.h"

namespace rio {

// Picks a picture index by code band: up to 0, 1 to 127, 128 to 199, and from 200 on. Code 130
// gives 3.
int StatusImage(int code) {
  if (code <= 0) return 0;
  if (code < 128) return 2;
  if (code < 200) return 3;
  return 1;
}

// Uses the same bands as StatusImage, with each index one higher: code 130 gives 4 here.
int CodeStateImage(int code) {
  if (code <= 0) return 1;
  if (code < 128) return 3;
  if (code < 200) return 4;
  return 2;
}

namespace {

// The returned function keeps the bare pointer, so the terminal must outlive it. No terminal or a
// failed upload gives an empty text.
DiagnosisTexts::Query Asker(PageTerminal* terminal) {
  return [terminal](int code) {
    if (!terminal) return std::string();
    auto r = terminal->Upload(1u << 15, -1, code);
    return r ? r->errorText : std::string();
  };
}

}  // namespace

CodeTexts::CodeTexts(PageTerminal* terminal) : texts_(Asker(terminal)) {}

DiagPage::DiagPage(CQJVKonfDoc& doc, int slot, PageTerminal* terminal)
    : doc_(doc), slot_(slot), terminal_(terminal), texts_(terminal) {}

std::string DiagPage::ChannelHeader() { return rio::Text(kStrChannel); }
std::string DiagPage::DiagnosisHeader() { return rio::Text(kStrDiagnosis); }
std::string DiagPage::EmptyText() { return rio::Text(kStrNoChannelDiagnosis); }

bool DiagPage::Read() {
  if (!terminal_) return false;
  auto r = terminal_->Upload(1u << 1, slot_);
  if (!r) return false;
  CQJVModule* m = doc_.GetModule(slot_);
  const CQJVModule* actual = slot_ >= 0 && slot_ < kSlots ? r->modules[static_cast<std::size_t>(slot_)].get() : nullptr;
  // Diagnosis bytes are matched by position, which only makes sense if both sides describe the
  // same module. On a mismatch the user is told and the document stays as it was.
  if (!m || !actual || !SameModule(*m, *actual)) {
    plat::MessageBox(core::Format(rio::Text(kStrUploadDiffers).c_str(), slot_), "ZVK", plat::MB_OK | plat::MB_ICONSTOP);
    return false;
  }
  std::memcpy(m->diagnosis, actual->diagnosis, sizeof m->diagnosis);
  // Both lengths bound the loop, so a shorter channel list on either side is not overrun.
  for (std::size_t c = 0; c < m->channels.size() && c < actual->channels.size(); ++c)
    m->channels[c].diagnosis = actual->channels[c].diagnosis;
  return true;
}

std::string DiagPage::StatusText() {
  const CQJVModule* m = doc_.GetModule(slot_);
  // The second diagnosis byte is the module's code; an empty slot is shown as code 0.
  const int code = m ? m->diagnosis[1] : 0;
  return core::Format("%d - %s", code, texts_.Text(code).c_str());
}

int DiagPage::StatusPicture() const {
  const CQJVModule* m = doc_.GetModule(slot_);
  return StatusImage(m ? m->diagnosis[1] : 0);
}

// The pointers lead into the document's own channel list and are valid only as long as that module
// stays in its slot.
std::vector<const QJVChannel*> DiagPage::Rows() const {
  std::vector<const QJVChannel*> rows;
  const CQJVModule* m = doc_.GetModule(slot_);
  if (!m) return rows;
  // The table holds the inputs first, each kind in channel order.
  for (const QJVChannel& c : m->channels)
    if (c.diagnosis != 0) rows.push_back(&c);
  return rows;
}

std::string DiagPage::ChannelText(const QJVChannel& c) const { return ChannelLabel(c.id); }

std::string DiagPage::DiagnosisText(const QJVChannel& c) {
  return core::Format("%d - %s", c.diagnosis, texts_.Text(c.diagnosis).c_str());
}

SystemDataPage::SystemDataPage(CQJVKonfDoc& doc, PageTerminal* terminal) : doc_(doc), terminal_(terminal) {
  std::memcpy(info_, doc.sysInfo, sizeof info_);
}

std::string SystemDataPage::ParameterHeader() { return rio::Text(kStrParameter); }
std::string SystemDataPage::ValueHeader() { return rio::Text(kStrValue); }
std::string SystemDataPage::EmptyText() { return rio::Text(kStrNoInformation); }

bool SystemDataPage::Read() {
  if (!terminal_) return false;
  // The configuration lines are requested only while the document has none. Later reads renew just
  // the bytes, until a reset of the document clears the lines again.
  const bool lines = doc_.sysConfigLines.empty();
  auto r = terminal_->Upload(1u << 3 | (lines ? 1u << 22 : 0u), -1);
  if (!r) return false;
  std::memcpy(doc_.sysInfo, r->sysInfo, sizeof doc_.sysInfo);
  std::memcpy(info_, r->sysInfo, sizeof info_);
  if (lines) doc_.sysConfigLines = std::move(r->sysConfigLines);
  return true;
}

// Returns copies of the first 31 lines at most.
std::vector<std::array<int, 5>> SystemDataPage::Rows() const {
  const auto& all = doc_.sysConfigLines;
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(all.size(), 31))};
}

namespace {
// A configuration line as the upload keeps it: number, -1, byte offset, bit offset, width.
ParamLine LineOf(const std::array<int, 5>& l) {
  ParamLine p;
  p.param = l[0], p.byteOffset = l[2], p.bitOffset = l[3], p.width = l[4];
  return p;
}
}  // namespace

std::string SystemDataPage::Name(const std::array<int, 5>& line) const {
  return GetParamName(ParamKind::Data, line[0]);
}

// A line whose value cannot be read from the bytes gives an empty text. A format of 0 or below is
// treated as 4.
std::string SystemDataPage::Value(const std::array<int, 5>& line) const {
  const ParamLine l = LineOf(line);
  auto v = ParamValue(info_, 16, l);
  if (!v) return {};
  int format = GetParamFormat(ParamKind::Data, l.param);
  if (format <= 0) format = 4;
  switch (format) {
    // Shown in hexadecimal behind a dollar sign: 26 becomes $1a.
    case 64: return core::Format("$%x", *v);
    case 7: return rio::Text(kStrInvalidFormat);
    // The data sections have no range of their own: the system parameter's of that number.
    case 32: return FormatParamValue(ParamKind::Data, l.param, 32, MaskByRange(ParamKind::System, l.param, *v), l.width);
    default: return FormatParamValue(ParamKind::Data, l.param, format, *v, l.width);
  }
}

bool SystemDataPage::ClearForceTables() { return terminal_ && terminal_->Download(1u << 10, -1, {}); }

SystemStatusPage::SystemStatusPage(CQJVKonfDoc& doc, PageTerminal* terminal)
    : doc_(doc), terminal_(terminal), asked_(Asker(terminal)) {
  std::memcpy(bytes_, doc.sysDiagnosis, sizeof bytes_);
}

bool SystemStatusPage::Read() {
  if (!terminal_) return false;
  auto r = terminal_->Upload(1u << 5, -1);
  if (!r) return false;
  std::memcpy(doc_.sysDiagnosis, r->sysDiagnosis, sizeof doc_.sysDiagnosis);
  std::memcpy(bytes_, r->sysDiagnosis, sizeof bytes_);
  return true;
}

// The third byte is the error code and the second names the module; with code 0 the module is left
// out.
std::string SystemStatusPage::StatusText() {
  const int c = bytes_[2];
  if (c == 0) {
    std::string t = GetErrorText(0);
    return t.empty() ? "No error" : t;
  }
  // A text the language file lacks came from the terminal: it is shown in quotes.
  std::string t;
  // file-io: SystemStatusPage::StatusText
  if (plat::GetProfileString(LanguageFilePath(), "ErrorCodes", core::Format("Text(%d)", c)).empty()) {
    t = asked_.ErrorText(c);
    // A lone question mark is left without quotes.
    if (t != "?") t = "\"" + t + "\"";
  } else {
    t = GetErrorText(c);
  }
  // The module number is the byte's low six bits (slots 0 to 47); the two above are not its own.
  const std::string module = core::Format(rio::Text(kStrModuleCaption).c_str(), bytes_[1] & 0x3F);
  return core::Format("%d - %s (%s)", c, t.c_str(), module.c_str());
}

}  // namespace rio
