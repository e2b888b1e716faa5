/*
 * Turns the raw bytes of old-format files into strings and records, without touching the disk.
 * WholeRecords cuts the data into views of one fixed size, and the record parsers take
 * length-prefixed texts out of them through FieldText. ConvertBelRecords and ConvertText give back
 * whole contents instead, with OEM text turned into ANSI up to a text's first zero. Nothing is
 * kept between calls. A tail shorter than one record is dropped without notice, so a caller that
 * wants to report it must check the size itself.
 */
#include "converter/oldformat.h"

#include <algorithm>

#include "core/runtime.h"

namespace migrel {

// The byte at off is a length, cut first to the field width and then to what is left of the
// record. With the bytes 09 'a' 'b' and width 20, n goes from 9 to 2 and the result is "ab".
std::string FieldText(std::string_view rec, std::size_t off, std::size_t width) {
  if (off >= rec.size()) return {};
  std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(rec[off]), width);
  const std::size_t start = off + 1;
  if (start >= rec.size()) return {};
  n = std::min(n, rec.size() - start);
  std::string_view text = rec.substr(start, n);
  // The programs of the old format read these fields as C strings.
  return std::string(text.substr(0, text.find('\0')));
}

// The views point into data, which must outlive them. With 25 bytes and size 10 the offsets 0 and
// 10 fit and 20 does not, so two records come back. Size 0 returns early because off would never
// advance.
std::vector<std::string_view> WholeRecords(std::string_view data, std::size_t size) {
  std::vector<std::string_view> out;
  if (size == 0) return out;
  for (std::size_t off = 0; off + size <= data.size(); off += size) out.push_back(data.substr(off, size));
  return out;
}

std::vector<IoRecord> ParseIoRecords(std::string_view data) {
  std::vector<IoRecord> out;
  for (std::string_view r : WholeRecords(data, 33))
    out.push_back({FieldText(r, 0, 20), FieldText(r, 21, 3), FieldText(r, 25, 3), FieldText(r, 29, 3)});
  return out;
}

std::vector<std::string> ParseRunModeRecords(std::string_view data) {
  std::vector<std::string> out;
  for (std::string_view r : WholeRecords(data, 41)) out.push_back(FieldText(r, 0, 40));
  return out;
}

std::vector<std::string> ParseDriverList(std::string_view data) {
  std::vector<std::string> out;
  for (std::string_view r : WholeRecords(data, 10)) out.push_back(FieldText(r, 0, 9));
  return out;
}

std::vector<ModuleRecord> ParseModuleRecords(std::string_view data) {
  std::vector<ModuleRecord> out;
  for (std::string_view r : WholeRecords(data, 83)) {
    ModuleRecord m;
    m.name = FieldText(r, 0, 8);
    m.extension = FieldText(r, 9, 3);
    // Indexing without a check is fine here: WholeRecords yields no view shorter than 83 bytes.
    m.selected = r[13] == '*';
    m.comment = core::OemToAnsi(FieldText(r, 21, 61));
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<ProjectRecord> ParseProjectList(std::string_view data) {
  std::vector<ProjectRecord> out;
  for (std::string_view r : WholeRecords(data, 83))
    out.push_back({FieldText(r, 0, 20), core::OemToAnsi(FieldText(r, 21, 61))});
  return out;
}

// No value means fewer than 16 records, that is under 656 bytes; an empty string means the record
// is there but its text is empty. The last character of the text is dropped whatever it is.
std::optional<std::string> ParseKonfigFolder(std::string_view data) {
  const auto recs = WholeRecords(data, 41);
  if (recs.size() < 16) return std::nullopt;
  std::string text = FieldText(recs[15], 0, 40);
  if (!text.empty()) text.pop_back();
  return text;
}

namespace {

// Converts rec[from, first zero or end) from OEM to ANSI in place.
void ConvertInPlace(std::string& rec, std::size_t from, std::size_t end) {
  end = std::min(end, rec.size());
  if (from >= end) return;
  std::size_t stop = rec.find('\0', from);
  // A zero found beyond end belongs to a later field and must not stretch the range.
  if (stop == std::string::npos || stop > end) stop = end;
  const std::string conv = core::OemToAnsi(std::string_view(rec).substr(from, stop - from));
  rec.replace(from, conv.size(), conv);
}

}  // namespace

std::string ConvertBelRecords(std::string_view data) {
  std::string out;
  for (std::string_view r : WholeRecords(data, 64)) {
    std::string rec(r);
    const std::size_t a = static_cast<unsigned char>(rec[20]);
    const std::size_t b = static_cast<unsigned char>(rec[10]);
    // The comment's terminator goes in before the conversion, so bytes behind the comment stay as
    // they are. A length of 7 puts it at 28; a length above 42 would fall outside the record and
    // writes none.
    if (21 + a < rec.size()) rec[21 + a] = '\0';
    // An operand length above 8 leaves the comment in OEM; only the operand is converted then.
    if (b <= 8) {
      rec[11 + b] = '\0';
      ConvertInPlace(rec, 21, rec.size());
    }
    // The operand ends at its field; a missing terminator must not carry into the comment.
    ConvertInPlace(rec, 11, 20);
    rec[57] = '\0';
    rec[63] = ' ';
    out += rec;
  }
  return out;
}

std::string ConvertText(std::string_view data) {
  std::string buf(data);
  if (!buf.empty() && buf.back() == '\x1a') {
    buf.pop_back();
    buf += "\r\n";
  }
  // Without a zero, find gives npos and the minimum makes that the whole text. The bytes 81 00 81
  // 1A become FC 00 81 0D 0A: the second 81 lies behind the zero.
  const std::size_t z = std::min(buf.find('\0'), buf.size());
  const std::string conv = core::OemToAnsi(std::string_view(buf).substr(0, z));
  buf.replace(0, conv.size(), conv);
  return buf;
}

std::string FirstLine(std::string_view data) {
  std::string_view line = data.substr(0, std::min<std::size_t>(data.size(), 127));
  const std::size_t nl = line.find('\n');
  if (nl != std::string_view::npos) line = line.substr(0, nl);
  std::string out;
  for (char c : line)
    if (c != '\r') out.push_back(c);
  return out;
}

// The first line that starts with ";$NR", in either case, decides. If nothing follows the mark the
// result is an empty string, which differs from no value, the answer when no line has the mark.
std::optional<std::string> IodNumber(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t lineEnd = nl == std::string_view::npos ? text.size() : nl + 1;
    // A longer line is read in pieces, each piece a line of its own.
    for (std::size_t p = pos; p < lineEnd; p += 499) {
      std::string_view piece = text.substr(p, std::min<std::size_t>(499, lineEnd - p));
      if (piece.size() >= 4 && piece[0] == ';' && piece[1] == '$' && (piece[2] == 'N' || piece[2] == 'n') &&
          (piece[3] == 'R' || piece[3] == 'r')) {
        std::string_view rest = piece.substr(4);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        while (!rest.empty() &&
               (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r' || rest.back() == '\n'))
          rest.remove_suffix(1);
        return std::string(rest);
      }
    }
    pos = lineEnd;
  }
  return std::nullopt;
}

}  // namespace migrel
