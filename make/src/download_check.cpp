/*
 * Decides whether the built project may be sent to the controller, and builds a patch file that
 * turns the last downloaded run file into the current one. The check compares what the project has
 * recorded about its last build with the files on disk and fills DownloadOptions on the way. A
 * hard mismatch refuses the download, while mere age is remembered and returned as "not recent" at
 * the end. The patch builder does not depend on the check: it parses both run files, walks their
 * records in pairs and writes move and replace records for what differs.
 */
#include "make/download_check.h"
#include "core/write_failure.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <plat/files.h>
#include <plat/ini.h>

#include "make/output.h"
#include "make/runfile.h"
#include "core/project.h"
#include "core/util.h"
#include "plat/text.h"

namespace make {
namespace {

// Tolerance when file times are compared. The newer test below applies it on both sides, so there
// a file must be more than 6 past the build to count as newer.
constexpr long kSlack = 3;
constexpr long kMaxAge = 64803;

// A missing file yields 0 and so looks older than any real stamp; callers get no separate sign
// that it is absent.
std::time_t TimeOrZero(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0 ? core::GetFileLocalTime(path) : 0;
}

// "size,time,controller local" or "size,controller local"; the local path after the first blank.
struct TransferEntry {
  unsigned long size = 0, time = 0;
  std::string local;
};
// With a time, "1200,5000,A my file.bin" gives size 1200, time 5000 and local "my file.bin";
// blanks inside the path survive because only the first one after the last parsed comma splits. An
// entry without that blank leaves local empty, which the caller reports as a file not found.
TransferEntry SplitTransfer(const std::string& v, bool withTime) {
  TransferEntry e;
  e.size = std::strtoul(v.c_str(), nullptr, 10);
  std::size_t p = v.find(',');
  if (withTime && p != std::string::npos) {
    e.time = std::strtoul(v.c_str() + p + 1, nullptr, 10);
    p = v.find(',', p + 1);
  }
  if (p != std::string::npos) {
    std::size_t blank = v.find(' ', p + 1);
    if (blank != std::string::npos) e.local = v.substr(blank + 1);
  }
  return e;
}

}  // namespace

// The fields of out are set as the checks proceed, so after a refusal they may be only partly
// filled. The file sizes are added to out.downloadSize, which therefore has to be 0 on entry for
// the comparison with MAXDOWNLOADSIZE to hold.
int CheckProjectForDownload(const std::string& projectFolder, const std::string& target, const std::string& name,
                            const std::string& runFile, DownloadOptions& out) {
  core::CProject& project = core::GetProject();
  if (!project.IsOpen()) {
    Print("ERROR: There is no project open.\r\n", true);
    return kDownloadRefused;
  }
  Print("checking current project\r\n");
  if (projectFolder.empty() || target.empty() || name.empty()) {
    Print("ERROR: Cannot initialise Project Download.\r\n", true);
    return kDownloadRefused;
  }
  Print("Project:  " + name + ", " + target + ", '" + project.GetComment() + "'\r\n");
  auto dl = [&](const std::string& key) { return project.GetString("DOWNLOAD", key); };

  const long now = static_cast<long>(core::GetLocalTimeNow());
  const long runTime = static_cast<long>(TimeOrZero(runFile));
  const long makeTime = std::strtol(dl("MAKE").c_str(), nullptr, 10);
  bool notRecent = false;
  // Only the first age message is printed, but the checks go on, because a later hard mismatch
  // must still turn "not recent" into a refusal.
  auto markOld = [&](const std::string& message) {
    if (!notRecent) Print(message, true);
    notRecent = true;
  };
  if (now - runTime > kMaxAge || now - makeTime > kMaxAge)
    markOld("ERROR: Current project file is too old to be downloaded.\r\n");

  // The stored stamp is digits and a letter; the number ends at the first non-digit.
  const long stamp = std::strtol(project.GetString("PROJECT", "TIMESTAMP").c_str(), nullptr, 10);
  // The run file must not be older than the project's settings stamp. A missing stamp reads as 0
  // and is refused, and a missing run file has time 0 and falls below any positive stamp.
  if (stamp == 0 || runTime < stamp) {
    Print("ERROR: Controller Settings or else has been changed.\r\nA new Project Build is required.\r\n", true);
    return kDownloadRefused;
  }
  out.autostart = dl("AUTOSTART") == "1";
  const std::string port = project.GetKernelComPort();
  out.kernelComPort = port.empty() ? '1' : port[0];
  // Stop project ("S") is the settings' "2", stop programs (unload, "Y!") their "1", which
  // deletes the project in the controller.
  out.stopProject = project.IsStopProgramsDuringDownload();
  out.stopPrograms = project.IsDeleteProjectBeforeDownload();
  const std::string drives = dl("CHECKDRIVES"), boot = dl("BOOT");
  if (drives.empty() || boot.empty()) {
    Print("ERROR: The project is not recent or incomplete.  A new Project Build is required.\r\n", true);
    return kDownloadRefused;
  }
  out.drives = drives;
  out.boot = boot == "1";
  const std::string stored = dl("TARGET");
  if (strcasecmp(stored.c_str(), target.c_str())) {
    Print("ERROR: existing project has been build for a different controller type [" + stored + "].\r\n", true);
    return kDownloadRefused;
  }
  Print("Checking required files\r\n");
  // Walks one family of numbered keys from 0 up to the first empty value, so a gap in the
  // numbering ends the list. The sizes added up are those found on disk now, not the ones in the
  // entry.
  auto transfer = [&](const char* family, bool withTime) {
    for (int n = 0;; ++n) {
      const std::string v = dl(family + std::to_string(n));
      if (v.empty()) return true;
      TransferEntry e = SplitTransfer(v, withTime);
      std::uint64_t size = 0;
      std::time_t mtime = 0;
      if (e.local.empty() || !core::GetFileTimes(e.local, &size, &mtime)) {
        Print("ERROR: File " + plat::PathText(e.local) + " not found.\r\n", true);
        return false;
      }
      out.downloadSize += static_cast<std::uint32_t>(size);
      // With a recorded time of 100, a file time of 103 still passes and 104 is refused.
      if (withTime && static_cast<long>(mtime) - kSlack > static_cast<long>(e.time)) {
        Print("ERROR: Driver file " + plat::PathText(e.local) + " to download has been modified.\r\n", true);
        return false;
      }
    }
  };
  // The last family carries no time, so its files only have to exist and count towards the size.
  if (!transfer("TRANSFERFILENEWER_", true) || !transfer("TRANSFERFILE_", true) ||
      !transfer("TRANSFERFILEMODIFIED_", false))
    return kDownloadRefused;

  // Being newer than either the run file or the recorded make time is enough. If the earlier of
  // the two is 1000, a file at 1006 passes and one at 1007 is newer; a missing file has time 0 and
  // does not trigger this.
  auto newer = [&](const std::string& path) {
    const long t = static_cast<long>(TimeOrZero(path));
    return t - kSlack > runTime + kSlack || t - kSlack > makeTime + kSlack;
  };
  bool selectionChanged = false;
  int k = 0;
  for (int n = 0;; ++n) {
    const std::string v = project.GetString("MODULES", "SRC_" + std::to_string(n));
    if (v.empty()) break;
    const core::ModuleEntry* m = project.GetModule(n);
    if (!m || !m->selected) continue;
    // k counts selected modules only, while n counts all of them: if modules 0 and 2 are selected,
    // they are compared with LINKEDMODULE_0 and LINKEDMODULE_1. The order of the selection
    // therefore matters too.
    if (dl("LINKEDMODULE_" + std::to_string(k++)) != m->fileName) {
      Print("ERROR: Project program selection has been changed (" + m->fileName + ").\r\n", true);
      selectionChanged = true;
      break;
    }
    if (newer(project.GetModuleSourcePath(*m)))
      markOld("ERROR: Linked program (" + m->fileName + ")  is newer than current project file.\r\n");
  }
  const std::string bel = plat::InDir(projectFolder, "C.BEL");
  if (makeTime == 0 || newer(bel)) markOld("ERROR: Linked program (ALLOC LIST)  is newer than current project file.\r\n");
  for (int n = 0;; ++n) {
    const std::string v = dl("LINKEDDATA_" + std::to_string(n));
    if (v.empty()) break;
    if (newer(v)) markOld("ERROR: Linked data (" + v + ")  for a driver is newer than current project file.\r\n");
  }
  const unsigned long recorded = std::strtoul(dl("MAXDOWNLOADSIZE").c_str(), nullptr, 10);
  // The sum from the transfer lists must equal the recorded size exactly, which also catches files
  // changed without a time to compare.
  if (recorded != out.downloadSize) {
    PrintF(true, "ERROR: download size, is %u, but was %u.\r\n", out.downloadSize, static_cast<unsigned>(recorded));
    return kDownloadRefused;
  }
  // Held back until here so that the remaining age and size messages are still printed.
  if (selectionChanged) return kDownloadRefused;
  return notRecent ? kDownloadNotRecent : kDownloadOk;
}

int BuildUpdateRunFile() {
  core::CProject& project = core::GetProject();
  if (!project.IsOpen()) {
    Print("No project open\r\n", true);
    return 0;
  }
  const std::string folder = project.GetFolder();
  return BuildUpdateRunFileAt(plat::JoinPath(folder, "Project.RUN"), plat::JoinPath(folder, "Download.RUN"),
                              plat::JoinPath(folder, "Update.RUN"));
}

// Returns 1 when the update file is in place and 0 after printing a reason. Both inputs are read
// before the update path is touched, so an unreadable input leaves an existing update file alone.
int BuildUpdateRunFileAt(const std::string& projectRun, const std::string& downloadRun, const std::string& updateRun) {
  // A file that is there but cannot be read is said with the file and the reason.
  std::string why;
  auto cur = ReadWholeFile(projectRun, &why);
  if (!cur) {
    Print("Cannot open project run file" + why + "\r\n", true);
    return 0;
  }
  auto old = ReadWholeFile(downloadRun, &why);
  if (!old) {
    Print("Cannot open last project download file" + why + "\r\n", true);
    return 0;
  }
  // file-io: BuildUpdateRunFileAt
  std::FILE* f = std::fopen(updateRun.c_str(), "wb");
  if (!f) {
    Print("Cannot create Update file " + plat::PathText(updateRun) + ": " + plat::SystemErrorText(errno) + "\r\n", true);
    return 0;
  }
  // The handle only proves that the path can be created and supplies errno if not; the content is
  // written through RunFileWriter. Opening has already emptied any earlier update file, so the
  // failures below remove it.
  std::fclose(f);
  auto fail = [&](const char* text) {
    Print(text, true);
    // file-io: BuildUpdateRunFileAt
    ::unlink(updateRun.c_str());
    return 0;
  };
  const char* kTooLarge =
      "The difference of the current project\r\nand the last downloaded project\r\nis too large for an update.\r\n";
  // A truncated or damaged file cannot be walked safely; it is too different to patch.
  auto newRecs = ParseRunFile(*cur);
  auto oldRecs = ParseRunFile(*old);
  if (!newRecs || !oldRecs) return fail(kTooLarge);

  RunFileWriter w;
  if (!w.Create(updateRun)) return fail("Cannot create Update file\r\n");
  long long shift = 0;
  for (std::size_t i = 0;; ++i) {
    // Records are paired by position, so both files need the same sequence of types up to the end
    // record. An inserted or dropped record type cannot be expressed as a patch.
    if (i >= newRecs->size() || i >= oldRecs->size() || (*newRecs)[i].type != (*oldRecs)[i].type) {
      w.Close();
      return fail(kTooLarge);
    }
    const RunRecord& n = (*newRecs)[i];
    const RunRecord& o = (*oldRecs)[i];
    if (n.type == kRecEnd) break;
    if (n.dataLength == o.dataLength &&
        std::equal(cur->begin() + static_cast<long>(n.dataOffset),
                   cur->begin() + static_cast<long>(n.dataOffset + n.dataLength),
                   old->begin() + static_cast<long>(o.dataOffset)))
      continue;
    // shift is how far the old tail has already been moved. If the old record ends at 100 and the
    // new one at 108, delta is 8 and shift becomes 8; if a later pair ends at 200 and 206, delta
    // is 206 - 208 = -2 and shift drops to 6.
    const long long delta = static_cast<long long>(n.offset + n.size) - (static_cast<long long>(o.offset + o.size) + shift);
    if (delta != 0) {
      std::uint8_t move[12];
      // The move goes ahead of the replacement, so that when the patch is applied in order a grown
      // record does not overwrite the data behind it. Its three words are the start in the already
      // shifted file, the signed distance and the number of old bytes behind the record.
      PutU32(move, static_cast<std::uint32_t>(o.offset + o.size + shift));
      PutU32(move + 4, static_cast<std::uint32_t>(static_cast<std::int32_t>(delta)));
      PutU32(move + 8, static_cast<std::uint32_t>(old->size() - (o.offset + o.size)));
      w.WriteRecord(kRecPatchMove, move, sizeof move);
      shift += delta;
    }
    std::uint8_t fixed[8];
    PutU32(fixed, static_cast<std::uint32_t>(n.offset));
    PutU32(fixed + 4, static_cast<std::uint32_t>(n.size));
    // The length word counts the checksum and the two fields, not the copied record behind them.
    if (w.WriteRunWord(kRecPatchReplace | kRunChecksumBit) || w.WriteRunWord(10) || w.BeginRunChecksum() ||
        w.WriteRunBytes(fixed, sizeof fixed) || w.WriteRunBytes(cur->data() + n.offset, n.size) ||
        w.EndRunChecksum())
      break;
  }
  w.WriteEndRecord();
  w.Close();
  // The write calls in the loop only leave it on an error; this is where such an error is noticed,
  // after the end record and Close.
  if (w.Failed()) {
    const std::string text = "Could not write update file " + plat::PathText(updateRun) + ": " +
                             plat::SystemErrorText(w.FailureReason()) + "\r\n";
    return fail(text.c_str());
  }
  // The update is written beside its file and put in place whole.
  // file-io: BuildUpdateRunFileAt
  std::unique_ptr<plat::ReplacementFile> done = w.Release();
  // Cleared first so that the reason read after a failed Commit belongs to this Commit.
  plat::ClearLastWriteFailure();
  // file-io: BuildUpdateRunFileAt
  if (!done || !done->Commit()) {
    const plat::WriteFailure& f = plat::LastWriteFailure();
    const std::string text = "Could not write update file " + plat::PathText(updateRun) + ": " +
                             core::WriteFailureReason(f) + "\r\n";
    return fail(text.c_str());
  }
  // The update file takes the time of the project run file it was made from, not the time of
  // writing.
  core::SetFileLocalTime(updateRun, core::GetFileLocalTime(projectRun));
  return 1;
}

}  // namespace make
