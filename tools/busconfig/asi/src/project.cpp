#include "asi/project.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "busconfig/tpstring.h"
#include "busconfig/project_files.h"
#include "busconfig/save_set.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "plat/text.h"

namespace asi {

namespace {

constexpr std::uint16_t kModuleWord[4] = {0xD480, 0xDC00, 0xDC80, 0xD400};
constexpr const char* kSelectionFile = "ASIXKJ.CFG";
constexpr const char* kDriverFile = "ASICFG.BIN";
constexpr const char* kDriverList = "DRIVER._D_";

// Why a record file of n bytes is not one; empty when it is.
std::string SizeFault(const std::string& bytes, std::size_t n) {
  if (bytes.size() == n) return {};
  return "it holds " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(n);
}

// A slave table as the configurator writes it: IO codes 0 to E or the mark of no slave, ID
// codes and parameters 0 to 15. Other bytes are no table it could show and write back.
bool IsSlaveTable(const std::string& bytes) {
  for (std::size_t a = 0; a < kSlaveCount; ++a) {
    const auto io = static_cast<std::uint8_t>(bytes[a]), id = static_cast<std::uint8_t>(bytes[32 + a]),
               param = static_cast<std::uint8_t>(bytes[64 + a]);
    // IO code F is a slave whose code names no I/O letters: the master reports such slaves, and
    // the transfer of a detected one writes it.
    if ((io > 0x0F && (io & 0x80) == 0) || id > 15 || param > 15) return false;
  }
  return true;
}

// The record of the module in a driver file as an earlier save wrote it; empty when none.
std::string RecordOfModule(const std::string& driverFile, int module) {
  for (std::size_t at = 0; at + kDriverRecordSize <= driverFile.size(); at += kDriverRecordSize)
    if (driverFile.compare(at, 5, std::string("RM42", 5)) == 0 && static_cast<unsigned char>(driverFile[at + 6]) == module)
      return driverFile.substr(at, kDriverRecordSize);
  return {};
}

// Why a driver file is not one a save wrote; empty when it is: the line end of no module, or
// whole records of modules 1 to 4 (an empty file holds nothing to lose).
std::string DriverFileFault(const std::string& bytes) {
  if (bytes.empty() || bytes == "\r\n") return {};
  if (const std::size_t tail = bytes.size() % kDriverRecordSize; tail != 0)
    return "it ends " + std::to_string(tail) + " bytes into a record of " + std::to_string(kDriverRecordSize) + " bytes";
  for (std::size_t at = 0; at < bytes.size(); at += kDriverRecordSize) {
    const auto module = static_cast<unsigned char>(bytes[at + 6]);
    if (bytes.compare(at, 5, std::string("RM42", 5)) != 0 || module < 1 || module > 4)
      return "its record " + std::to_string(at / kDriverRecordSize + 1) + " is no record of a master module";
  }
  return {};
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
  const busconfig::ProjectFile f = busconfig::ReadProjectFile(PathOf(kSelectionFile));
  if (f.missing) return;
  const std::string why = f.data ? SizeFault(*f.data, 11) : f.why;
  if (!why.empty()) {
    unread_.Add(f.path, why);
    busconfig::FileErrorBox(messages_, "FileIOError", f.path, why);
    return;
  }
  selection = SelectionRecord::FromBytes(*f.data);
  // A module number the dialog could not have written selects the first module.
  if (selection.module < 1 || selection.module > 4) selection.module = 1;
}

void Project::LoadModuleTable() {
  InitSlaveTables();
  const std::string path = PathOf(ModuleFileName(selection.module));
  // A table said once stays said when the module is loaded again.
  if (unread_.Has(path) && plat::HeldReason(path)) return;
  const busconfig::ProjectFile f = busconfig::ReadProjectFile(path);
  if (f.missing) return;
  std::string why = f.data ? SizeFault(*f.data, 96) : f.why;
  if (why.empty() && !IsSlaveTable(*f.data)) why = "it holds bytes that are no slave table";
  if (!why.empty()) {
    unread_.Add(path, why);
    busconfig::FileErrorBox(messages_, "FileIOError", path, why);
    return;
  }
  nominal = SlaveTable::FromBytes(*f.data);
}

void Project::AddModuleTable(plat::SaveSet& save) const {
  if (!modified) return;
  const std::string path = PathOf(ModuleFileName(selection.module));
  if (nominal.AnySlave(1)) save.Write(path, nominal.Bytes());
  else save.Remove(path);  // no file is what a table without slaves is
}

int Project::ModulesWithIOWord() const {
  int count = 0;
  for (int m = 1; m <= 4; ++m) count += selection.HasIOWord(m) ? 1 : 0;
  return count;
}

bool Project::AddDriverFiles(plat::SaveSet& save, const std::string& lastDriverFile, bool freshList) {
  const int count = ModulesWithIOWord();
  if (count == 0) {
    save.Write(PathOf(kDriverFile), "\r\n");
    return true;
  }
  std::string file;
  for (int m = 1; m <= 4; ++m) {
    if (!selection.HasIOWord(m)) continue;
    const auto ioWord = static_cast<std::uint8_t>(selection.IOWord(m) & 0xFF);
    // The selected module's table as this save writes it; a missing module file is a module
    // without slaves.
    if (m == selection.module && modified) {
      file += DriverRecord(m, count, ioWord, nominal.AnySlave(1) ? nominal : SlaveTable{});
      continue;
    }
    const busconfig::ProjectFile f = busconfig::ReadProjectFile(PathOf(ModuleFileName(m)));
    std::string why = f.why;
    if (f.data) why = SizeFault(*f.data, 96);
    if (why.empty() && f.data && !IsSlaveTable(*f.data)) why = "it holds bytes that are no slave table";
    if (why.empty()) {
      file += DriverRecord(m, count, ioWord, f.data ? SlaveTable::FromBytes(*f.data) : SlaveTable{});
      continue;
    }
    // A table that cannot be read whole leaves its slaves as the last save gave them to the driver.
    std::string record = RecordOfModule(lastDriverFile, m);
    const bool kept = !record.empty();
    if (kept) {
      record[5] = static_cast<char>(count);
      record[18] = static_cast<char>(ioWord);
    } else {
      record = DriverRecord(m, count, ioWord, SlaveTable{});
    }
    file += record;
    if (recordSaid_.insert(f.path).second) {
      unread_.Add(f.path, why);
      busconfig::FileNoticeBox(messages_, kept ? "RecordKept" : "RecordEmpty", f.path, why);
    }
  }
  save.Write(PathOf(kDriverFile), file);

  // The driver list keeps every line but the old one of this file, and gets the new one last.
  const std::string list = PathOf(kDriverList);
  // A list the user agreed to replace, unread, starts anew (its bytes were kept).
  // file-io: Project::AddDriverFiles
  const plat::FileContent text = freshList ? plat::FileContent{std::string()} : plat::ReadFileContent(list);
  std::string lines;
  if (text.data) {
    if (!freshList)
      for (const auto& line : TextLines(*text.data))
        if (busconfig::UpperCase(line).find(kDriverFile) == std::string::npos) lines += line + "\r\n";
  } else if (!text.Missing()) {
    // A list that is there but cannot be read is not rewritten without its lines.
    busconfig::FileErrorBox(messages_, "FileIOError", list,
                            "it could not be read (" + plat::SystemErrorText(text.err) + ")");
    return false;
  }
  save.Write(list, lines + "7 " + folderText_ + kDriverFile + "\r\n");
  return true;
}

void Project::Save() {
  const int count = ModulesWithIOWord();
  // The driver list is read before anything is written: one that cannot be read whole is
  // replaced only when the user agrees, as every file read at the start.
  const std::string list = PathOf(kDriverList);
  if (count > 0 && !unread_.Has(list)) {
    const busconfig::ProjectFile f = busconfig::ReadProjectFile(list);
    if (f.Unreadable()) unread_.Add(list, f.why);
    // The list is a text of lines; bytes that are no text are no list to copy lines from.
    else if (f.data && !plat::IsProfileText(*f.data)) unread_.Add(list, "it holds bytes that are no list of drivers");
  }
  const bool freshList = count > 0 && unread_.Has(list);
  // The driver file as the last save wrote it: a module whose table cannot be read keeps its
  // record. One that is there but not read whole is no empty file: it is asked about like the rest.
  const std::string driver = PathOf(kDriverFile);
  // file-io: Project::Save
  const busconfig::ProjectFile last = busconfig::ReadProjectFile(driver);
  if (!unread_.Has(driver)) {
    if (last.Unreadable()) unread_.Add(driver, last.why);
    else if (last.data)
      if (const std::string why = DriverFileFault(*last.data); !why.empty()) unread_.Add(driver, why);
  }
  // Every file this save replaces that was not read whole is asked about first: a save the user
  // refuses writes nothing.
  std::vector<std::string> replaced{PathOf(kSelectionFile)};
  if (modified) replaced.push_back(PathOf(ModuleFileName(selection.module)));
  if (count > 0) replaced.push_back(list);
  replaced.push_back(driver);
  if (!unread_.MayReplace(messages_, "FileReplace", replaced)) return;
  // Only its whole records name a module (a cut one's are taken as far as they go).
  const std::string lastDriverFile = last.data.value_or(std::string());
  // Module table, selection record and the driver files are one save: all of them or none, so the
  // driver file never stands for tables other than those on disk.
  plat::SaveSet save;
  AddModuleTable(save);
  save.Write(PathOf(kSelectionFile), selection.Bytes());
  if (!AddDriverFiles(save, lastDriverFile, freshList)) return;
  if (!save.Commit()) {
    busconfig::SaveErrorBox(messages_, "FileIOError");
    return;
  }
  modified = false;
  if (count == 0) messages_.Notice("noIO_Assignement");
}

}  // namespace asi
