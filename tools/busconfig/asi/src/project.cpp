#include "asi/project.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "busconfig/tpstring.h"
#include "plat/files.h"

namespace asi {

namespace {

constexpr std::uint16_t kModuleWord[4] = {0xD480, 0xDC00, 0xDC80, 0xD400};
constexpr const char* kSelectionFile = "ASIXKJ.CFG";
constexpr const char* kDriverFile = "ASICFG.BIN";
constexpr const char* kDriverList = "DRIVER._D_";
constexpr const char* kTempFile = "ASITEMP.$$$";

// Up to n bytes of a file; nullopt when it does not open.
std::optional<std::string> ReadHead(const std::string& path, std::size_t n) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string b(n, '\0');
  in.read(b.data(), static_cast<std::streamsize>(n));
  b.resize(static_cast<std::size_t>(in.gcount()));
  return b;
}

// The lines of a text file as the line reader gives them: an empty file is one empty line, a
// last line end adds none.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines = busconfig::SplitLines(text);
  if (lines.empty()) lines.emplace_back();
  return lines;
}

}  // namespace

std::string DriverRecord(int module, int count, std::uint8_t ioWord, const SlaveTable& table) {
  std::string r("RM42", 4);
  r.push_back('\0');
  r.push_back(static_cast<char>(count));
  r.push_back(static_cast<char>(module));
  const std::uint16_t fixed = kModuleWord[module - 1];
  r.push_back(static_cast<char>(fixed & 0xFF));
  r.push_back(static_cast<char>(fixed >> 8));
  r.append(5, '\0');
  std::uint8_t bitmap[4] = {};
  for (int a = 0; a < kSlaveCount; ++a)
    if (!table.Absent(a)) bitmap[a / 8] = static_cast<std::uint8_t>(bitmap[a / 8] | (1u << (a % 8)));
  r.append(reinterpret_cast<const char*>(bitmap), 4);
  r.push_back(static_cast<char>(ioWord));
  for (std::size_t a = 0; a < kSlaveCount; ++a) {
    const auto v = static_cast<std::uint8_t>(((table.io[a] & 0x0F) << 4) + table.id[a]);
    r.push_back(static_cast<char>(v == 0xF0 ? 0xFF : v));
  }
  r.append(table.param.begin(), table.param.end());
  return r;
}

Project::Project(std::string localDir, std::string folderText, const busconfig::Messages& messages)
    : dir_(std::move(localDir)), folderText_(std::move(folderText)), messages_(messages) {}

std::string Project::PathOf(const std::string& name) const { return plat::InDir(dir_, name); }

void Project::InitSlaveTables() {
  nominal.Clear();
  actual.Clear();
}

void Project::ReadSelectionFile() {
  selection = SelectionRecord{};
  const auto bytes = ReadHead(PathOf(kSelectionFile), 11);
  if (!bytes) return;
  if (bytes->size() != 11) {
    messages_.Error("FileIOError");
    return;
  }
  selection = SelectionRecord::FromBytes(*bytes);
  // A module number the dialog could not have written selects the first module.
  if (selection.module < 1 || selection.module > 4) selection.module = 1;
}

bool Project::WriteSelectionFile() {
  if (!plat::WriteFileAtomic(PathOf(kSelectionFile), selection.Bytes())) {
    messages_.Error("FileIOError");
    return false;
  }
  return true;
}

void Project::LoadModuleTable() {
  InitSlaveTables();
  const auto bytes = ReadHead(PathOf(ModuleFileName(selection.module)), 96);
  if (!bytes) return;
  if (bytes->size() != 96) {
    messages_.Error("FileIOError");
    return;
  }
  nominal = SlaveTable::FromBytes(*bytes);
}

bool Project::SaveModuleTable() {
  if (!modified) return true;
  const std::string path = PathOf(ModuleFileName(selection.module));
  bool ok;
  if (!nominal.AnySlave(1)) {
    ok = ::unlink(path.c_str()) == 0 || errno == ENOENT;  // no file is what was wanted
  } else {
    ok = plat::WriteFileAtomic(path, nominal.Bytes());
  }
  // A failed write must not look like a save: the changes stay marked and the user is told.
  if (!ok) {
    messages_.Error("FileIOError");
    return false;
  }
  modified = false;
  WriteEmptyDriverParameterFile();
  return true;
}

bool Project::WriteEmptyDriverParameterFile() { return plat::WriteFileAtomic(PathOf(kDriverFile), "\r\n"); }

void Project::WriteDriverParameterFile() {
  int count = 0;
  for (int m = 1; m <= 4; ++m) count += selection.HasIOWord(m) ? 1 : 0;
  if (count == 0) {
    WriteEmptyDriverParameterFile();
    messages_.Notice("noIO_Assignement");
    return;
  }
  std::string file;
  for (int m = 1; m <= 4; ++m) {
    if (!selection.HasIOWord(m)) continue;
    // A module with an I/O word but no readable table gets the record of an empty table.
    SlaveTable table;
    if (const auto bytes = ReadHead(PathOf(ModuleFileName(m)), 96); bytes && bytes->size() == 96)
      table = SlaveTable::FromBytes(*bytes);
    file += DriverRecord(m, count, static_cast<std::uint8_t>(selection.IOWord(m) & 0xFF), table);
  }
  if (!plat::WriteFileAtomic(PathOf(kDriverFile), file)) {
    messages_.Error("FileIOError");
    return;
  }
  if (!RemoveDriverLines()) return;
  const std::string list = PathOf(kDriverList);
  std::FILE* f = std::fopen(list.c_str(), "ab");
  const std::string line = "7 " + folderText_ + kDriverFile + "\r\n";
  const bool ok = f != nullptr && std::fwrite(line.data(), 1, line.size(), f) == line.size();
  if (f != nullptr && std::fclose(f) != 0) messages_.Error("FileIOError");
  else if (!ok) messages_.Error("FileIOError");
}

bool Project::RemoveDriverLines() {
  const std::string list = PathOf(kDriverList);
  const auto text = plat::ReadFile(list);
  if (!text) return true;  // nothing to remove
  std::string kept;
  for (const auto& line : TextLines(*text))
    if (busconfig::UpperCase(line).find(kDriverFile) == std::string::npos) kept += line + "\r\n";
  const std::string temp = PathOf(kTempFile);
  if (!plat::WriteFileAtomic(temp, kept)) {
    messages_.Error("FileIOError");
    return false;
  }
  if (std::rename(temp.c_str(), list.c_str()) != 0) {
    messages_.Error("FileIOError");
    return false;
  }
  return true;
}

void Project::Save() {
  SaveModuleTable();
  if (WriteSelectionFile()) WriteDriverParameterFile();
}

}  // namespace asi
