/*
 * Carries out a download or an update as a chain of lettered steps, each waiting for one event.
 * Enter prints the step's lines and sends its command; OnReply, OnTransferDone and OnTimer judge
 * what comes back and then repeat the step, enter the next one or call End. The first steps check
 * and stop the controller, the middle ones walk the lists of files to delete, check and transfer,
 * and the last ones update, reload, start or reboot. The class has no thread or lock of its own,
 * so its calls must come one at a time. Everything outside, such as commands, transfers, timer and
 * output, goes through SequencePort.
 */
#include "download/sequence.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/util.h"
#include "plat/ini.h"
#include "plat/text.h"

namespace download {

namespace {

// A leading blank is the good answer to the commands that stop, unload, reset, reload and start.
bool FirstBlank(const std::string& r) { return !r.empty() && r[0] == ' '; }

struct FileInfo {
  unsigned long size = 0;
  std::time_t time = 0;
};

// "=%u,%u.%u.%u,%u:%u:%u": size, day, month, year, hour, minute, second.
bool ParseFileInfo(const std::string& r, FileInfo& out) {
  // All seven numbers must be there, or out stays untouched and the reply counts as a failed try.
  // Text after the seventh number is ignored.
  unsigned size, d, mo, y, h, mi, s;
  if (r.empty() || r[0] != '=') return false;
  if (std::sscanf(r.c_str() + 1, "%u,%u.%u.%u,%u:%u:%u", &size, &d, &mo, &y, &h, &mi, &s) != 7) return false;
  out.size = size;
  out.time = core::MakeRemoteTime(static_cast<int>(y), static_cast<int>(mo), static_cast<int>(d), static_cast<int>(h),
                                  static_cast<int>(mi), static_cast<int>(s));
  return true;
}

// The list value's fields before the controller file, then the controller file up to the first
// blank and the PC file as the rest.
struct Entry {
  std::vector<unsigned long> numbers;
  std::string controllerFile, pcFile;
};
// With numbers = 2, "500,90,A:X.DRV C:\My Files\X.DRV" gives 500 and 90, the controller file
// "A:X.DRV" and the PC file "C:\My Files\X.DRV". Only the first blank separates, so the PC name
// may hold blanks and the controller name may not. A missing comma moves to the end of the value
// and the remaining numbers become 0, so the vector has the asked length and callers may index it.
Entry ParseEntry(const std::string& value, int numbers, bool withPcFile) {
  Entry e;
  std::size_t at = 0;
  for (int i = 0; i < numbers; ++i) {
    std::size_t comma = value.find(',', at);
    e.numbers.push_back(std::strtoul(value.c_str() + at, nullptr, 10));
    at = comma == std::string::npos ? value.size() : comma + 1;
  }
  std::string rest = value.substr(at);
  // Without a PC file the whole rest is the controller name, blanks included.
  if (!withPcFile) {
    e.controllerFile = rest;
    return e;
  }
  std::size_t blank = rest.find(' ');
  e.controllerFile = rest.substr(0, blank);
  if (blank != std::string::npos) e.pcFile = rest.substr(blank + 1);
  return e;
}

// Counts from 0 and stops at the first empty value: with entries 0, 1 and 3 only 0 and 1 are read.
// No entry in the result is empty.
std::vector<std::string> ReadList(const std::function<std::string(const std::string&)>& get, const char* key) {
  std::vector<std::string> out;
  for (int n = 0;; ++n) {
    std::string v = get(std::string(key) + std::to_string(n));
    if (v.empty()) break;
    out.push_back(v);
  }
  return out;
}

}  // namespace

DownloadList ReadDownloadList(const std::string& projectFile) {
  return ReadDownloadList(
      // file-io: ReadDownloadList
      [&](const std::string& key) { return plat::GetProfileString(projectFile, "DOWNLOAD", key, ""); });
}

DownloadList ReadDownloadList(const std::function<std::string(const std::string& key)>& projectFile) {
  DownloadList l;
  l.deleteFiles = ReadList(projectFile, "DELETEFILE_");
  l.checkFileExists = ReadList(projectFile, "CHECKFILEEXISTS_");
  l.transferNewer = ReadList(projectFile, "TRANSFERFILENEWER_");
  l.transferModified = ReadList(projectFile, "TRANSFERFILEMODIFIED_");
  l.transfer = ReadList(projectFile, "TRANSFERFILE_");
  return l;
}

// The reboot may be asked for from the start; a transfer in step K or N asks for it later as well.
Sequence::Sequence(SequenceSetup setup, SequencePort& port) : setup_(std::move(setup)), port_(port) {
  reboot_ = setup_.boot;
}

void Sequence::Start() {
  bytesDone_ = 0;
  deleteAt_ = checkAt_ = newerAt_ = modifiedAt_ = transferAt_ = 0;
  wildcardDrives_.clear();
  Enter(Step::A);
}

// Once the step is Done, later replies, completions and cancels are ignored, so the first result
// stands.
void Sequence::End(int result) {
  result_ = result;
  step_ = Step::Done;
}

// May come back into OnReply before it returns, and the step may then have changed or the sequence
// ended. Callers therefore set step, tries, command and time-out first and do nothing after it.
void Sequence::Send() {
  if (port_.SendCommand(command_, timeout_) != 0) {
    // The command could not even be queued: that is a failed try like a time-out.
    OnReply(ReplyKind::Timeout, {});
  }
}

// The first sending counts as a try: tries_ = 3 means one sending and at most two repeats. It
// sends command_ again unchanged. False means that the tries are used up, and the caller decides
// how the step ends.
bool Sequence::Retry() {
  if (--tries_ <= 0) return false;
  Send();
  return true;
}

// 250 of 1000 bytes give 25. An unknown total of 0, or more bytes than the total, shows 100, so
// the window never gets a larger value.
void Sequence::PostProgress() {
  int percent = 100;
  if (setup_.downloadSize != 0 && bytesDone_ <= setup_.downloadSize)
    percent = static_cast<int>(bytesDone_ * 100 / setup_.downloadSize);
  port_.Progress(percent);
}

// The step is set before anything is sent, as Send can lead straight back into OnReply, which goes
// by step_. The list steps H, I, J, L and O hand over to their own functions, which take the next
// entry or enter the following step.
void Sequence::Enter(Step s) {
  step_ = s;
  switch (s) {
    case Step::A:
      tries_ = 3;
      port_.Print("Checking remote controller\r\n");
      port_.Status("Info");
      command_ = "L?", timeout_ = 1500;
      Send();
      break;
    case Step::B:
      tries_ = 3;
      port_.Print("Stopping remote project\r\n");
      command_ = "S", timeout_ = 9000;
      Send();
      break;
    case Step::C:
      tries_ = 3;
      port_.Print("Stopping IO Scan\r\n");
      command_ = "LS=3", timeout_ = 9000;
      Send();
      break;
    case Step::D:
      tries_ = 3;
      port_.Print("Unloading remote project\r\n");
      command_ = "Y!", timeout_ = 9000;
      Send();
      break;
    case Step::E:
      tries_ = 3;
      port_.Print("Reset controller error\r\n\n");
      command_ = "MF=0", timeout_ = 1500;
      Send();
      break;
    case Step::F:
      tries_ = 3;
      // Up to this version the port is not asked for but derived from the platform class: class 2
      // stands for port '2'. If it matches, the step is passed without any command.
      if (setup_.kernelVersion <= 533) {
        if (setup_.kernelComPort == static_cast<char>('0' + setup_.platformClass))
          Enter(Step::G);
        else
          End(kNoCiPort);
        return;
      }
      port_.Status("Port");
      command_ = "LV", timeout_ = 1500;
      Send();
      break;
    case Step::G:
      tries_ = 3;
      port_.Print("Checking controller drives\r\n");
      port_.Status("Drives");
      command_ = "FP", timeout_ = 1500;
      Send();
      break;
    case Step::H:
      EnterDelete();
      break;
    case Step::I:
      EnterCheck();
      break;
    case Step::J:
      EnterNewer();
      break;
    case Step::L:
      EnterModified();
      break;
    case Step::O:
      EnterTransfer();
      break;
    case Step::S:
      // One try only: the reply to the update command is final and is not followed by a repeat.
      tries_ = 1;
      port_.Print("Update project\r\n");
      port_.Status("Update");
      command_ = "LU" + setup_.controllerUpdateFile, timeout_ = 9000;
      Send();
      break;
    case Step::P:
      tries_ = 2;
      port_.Print("Reload project\r\n");
      port_.Status("Reload project");
      command_ = "LP" + setup_.controllerRunFile, timeout_ = 9000;
      Send();
      break;
    case Step::Q:
      tries_ = 3;
      port_.Print("Autostart\r\n");
      port_.Status("Autostart");
      command_ = "R", timeout_ = 9000;
      // Nothing is sent yet: the start command waits a second after the reload and goes out from
      // OnTimer. Repeats after a bad reply go out at once.
      port_.StartTimer(1000);
      break;
    case Step::R:
      tries_ = 3;
      port_.Print("Reboot controller\r\n");
      port_.Status("Reboot");
      command_ = "L_BOOT", timeout_ = 1500;
      Send();
      break;
    default:
      break;
  }
}

void Sequence::OnTimer() {
  // A timer that comes due in another step must not send that step's command again.
  if (step_ == Step::Q) Send();
}

// ---- H: DELETEFILE ----

void Sequence::EnterDelete() {
  // Each turn picks one name and either sends its delete command and leaves, or skips it and goes
  // on. A name beginning with '*' stands for every drive of the controller: with drives "AC",
  // "*:OLD.DAT" becomes "A:OLD.DAT" and then "C:OLD.DAT". deleteAt_ stays on such an entry until
  // wildcardDrives_ is empty.
  for (;;) {
    std::string name;
    if (!wildcardDrives_.empty()) {
      // The last name already has a drive letter in place of the '*', so changing its first
      // character is enough.
      name = lastDeleteName_;
      name[0] = wildcardDrives_[0];
      wildcardDrives_.erase(0, 1);
    } else {
      if (deleteAt_ >= setup_.list.deleteFiles.size()) break;
      name = setup_.list.deleteFiles[deleteAt_];
      if (!name.empty() && name[0] == '*') {
        wildcardDrives_ = drives_;
        if (wildcardDrives_.empty()) {
          ++deleteAt_;
          continue;
        }
        name[0] = wildcardDrives_[0];
        wildcardDrives_.erase(0, 1);
      }
    }
    if (name.empty()) break;
    lastDeleteName_ = name;
    // A file the list sends again is replaced whole by its transfer; deleting it first would
    // leave the controller without it when that transfer fails. The update never deletes the
    // run file it patches.
    bool replaced = plat::EqualNoCase(name, setup_.controllerRunFile);
    for (const auto* list : {&setup_.list.transferNewer, &setup_.list.transferModified, &setup_.list.transfer}) {
      // The modified list has one number before the controller file, the other two lists have two.
      // A wrong count would take a number for part of the name and the match would fail.
      const int numbers = list == &setup_.list.transferModified ? 1 : 2;
      for (const auto& v : *list)
        if (plat::EqualNoCase(ParseEntry(v, numbers, true).controllerFile, name)) replaced = true;
    }
    if (replaced) {
      // Moves on as NextDelete does, but within the loop, so that a long run of skipped names does
      // not nest calls.
      if (wildcardDrives_.empty()) ++deleteAt_;
      continue;
    }
    step_ = Step::H;
    tries_ = 2;
    // Only the printed line is cut at this size; the command below takes the whole name.
    char line[400];
    std::snprintf(line, sizeof line, "Delete remote file %s.\r\n", name.c_str());
    port_.Print(line);
    port_.Status(name);
    command_ = "FD" + name, timeout_ = 9000;
    Send();
    return;
  }
  Enter(Step::I);
}

// Called after the answer to a delete. While drives are left for a '*' entry, the same entry is
// used again.
void Sequence::NextDelete() {
  if (wildcardDrives_.empty()) ++deleteAt_;
  EnterDelete();
}

// ---- I: CHECKFILEEXISTS ----

void Sequence::EnterCheck() {
  // Past the last entry, or with an empty list, the sequence goes straight to the next step. The
  // other list functions do the same.
  if (checkAt_ >= setup_.list.checkFileExists.size()) {
    Enter(Step::J);
    return;
  }
  Entry e = ParseEntry(setup_.list.checkFileExists[checkAt_], 1, false);
  // The entry's number is the time of the local file; OnReply compares the controller's file with
  // it.
  expectedTime_ = static_cast<std::time_t>(e.numbers[0]);
  controllerFile_ = e.controllerFile;
  step_ = Step::I;
  tries_ = 4;
  port_.Print("Checking " + controllerFile_ + "\r\n");
  port_.Status(controllerFile_);
  command_ = "FT" + controllerFile_, timeout_ = 9000;
  Send();
}

// ---- J/K: TRANSFERFILENEWER ----

void Sequence::EnterNewer() {
  if (newerAt_ >= setup_.list.transferNewer.size()) {
    Enter(Step::L);
    return;
  }
  Entry e = ParseEntry(setup_.list.transferNewer[newerAt_], 2, true);
  // The size serves twice: to compare with the controller's file and to count the progress.
  fileSize_ = e.numbers[0];
  expectedTime_ = static_cast<std::time_t>(e.numbers[1]);
  controllerFile_ = e.controllerFile;
  pcFile_ = e.pcFile;
  step_ = Step::J;
  tries_ = 4;
  port_.Print("Checking " + controllerFile_ + "\r\n");
  port_.Status(controllerFile_);
  command_ = "FT" + controllerFile_, timeout_ = 9000;
  Send();
}

// ---- L/M/N: TRANSFERFILEMODIFIED ----

void Sequence::EnterModified() {
  if (modifiedAt_ >= setup_.list.transferModified.size()) {
    Enter(Step::O);
    return;
  }
  Entry e = ParseEntry(setup_.list.transferModified[modifiedAt_], 1, true);
  // This list has a size but no time, so a change has to be found by size and then by content.
  fileSize_ = e.numbers[0];
  controllerFile_ = e.controllerFile;
  pcFile_ = e.pcFile;
  step_ = Step::L;
  tries_ = 4;
  port_.Print("Checking " + controllerFile_ + "\r\n");
  port_.Status(controllerFile_);
  command_ = "FT" + controllerFile_, timeout_ = 9000;
  Send();
}

// ---- O: TRANSFERFILE ----

void Sequence::EnterTransfer() {
  if (transferAt_ >= setup_.list.transfer.size()) {
    AfterTransfers();
    return;
  }
  Entry e = ParseEntry(setup_.list.transfer[transferAt_], 2, true);
  // The second number is read only to get past it; these files are transferred without a look at
  // the controller's copy.
  fileSize_ = e.numbers[0];
  controllerFile_ = e.controllerFile;
  pcFile_ = e.pcFile;
  // An update does not send the run file: its entry is turned into the update file, with the
  // update's own names and size. Step S then has the controller work it in.
  if (setup_.update && plat::EqualNoCase(controllerFile_, setup_.controllerRunFile)) {
    controllerFile_ = setup_.controllerUpdateFile;
    pcFile_ = setup_.pcUpdateFile;
    fileSize_ = setup_.downloadSize;
  }
  BeginTransfer(Step::O, controllerFile_, pcFile_, 0);
}

// An update must first be worked into the controller's run file by step S, which then makes the
// same choice between reboot and reload.
void Sequence::AfterTransfers() {
  if (setup_.update)
    Enter(Step::S);
  else
    Enter(reboot_ ? Step::R : Step::P);
}

// Begins a file's transfer in step K, M, N or O. Direction 0 sends to the controller, 1 fetches
// from it. The caller must have set controllerFile_, pcFile_ and fileSize_, as the status, the
// progress and a repeat use them.
void Sequence::BeginTransfer(Step s, const std::string& dest, const std::string& src, int direction) {
  step_ = s;
  tries_ = s == Step::M ? 3 : 2;
  // The mark for this file: progress is counted from here, and a failed try goes back to it.
  bytesBefore_ = bytesDone_;
  port_.Status(controllerFile_);
  // Set before the start, so that an event arriving early is not thrown away. While it is set,
  // OnReply ignores command replies.
  transferring_ = true;
  int n = port_.StartTransfer(dest, src, direction);
  // A transfer that cannot even start is not repeated; its code is added to kTransferBase to make
  // the result.
  if (n != 0) {
    transferring_ = false;
    End(kTransferBase + n);
  }
}

// Turns the file's percentage into bytes of the whole: with 2000 bytes before, a file of 500 and
// 40 percent, 2200 are done. It is computed from the mark each time, so repeated reports do not
// add up.
void Sequence::OnTransferProgress(int percent) {
  if (!transferring_) return;
  bytesDone_ = bytesBefore_ + fileSize_ * static_cast<unsigned>(percent) / 100;
  PostProgress();
}

void Sequence::OnTransferDone(int code) {
  // A completion that arrives after a cancel finds transferring_ cleared and is dropped.
  if (!transferring_ || step_ == Step::Done) return;
  transferring_ = false;
  TransferFinished(code);
}

void Sequence::TransferFinished(int code) {
  if (code != 0) {
    // tries_ was set by BeginTransfer: a fetch in step M gets three tries, a sending gets two.
    if (--tries_ <= 0) {
      // Giving up on a fetch must not leave its temporary file in the project folder.
      if (step_ == Step::M) {
        std::error_code ec;
        // file-io: Sequence::TransferFinished
        std::filesystem::remove(tempFile_, ec);
      }
      End(kTransferBase + code);
      return;
    }
    // The failed try is said before the engine lists the file again for the repeat.
    std::string why;
    if (!core::LookupErrorText("ErrorDld", static_cast<std::uint32_t>(kTransferBase + code), why))
      why = "File transfer: error " + std::to_string(kTransferBase + code) + ".";
    port_.Print(why + "\r\n");
    // Takes back what the failed try had counted, so the bar starts this file again.
    bytesDone_ = bytesBefore_;
    transferring_ = true;
    const bool up = step_ == Step::M;
    // The repeat calls the engine directly and not through BeginTransfer, which would refill
    // tries_ and so never give up.
    int n = up ? port_.StartTransfer(tempFile_, controllerFile_, 1) : port_.StartTransfer(controllerFile_, pcFile_, 0);
    if (n != 0) {
      transferring_ = false;
      End(kTransferBase + n);
    }
    return;
  }
  switch (step_) {
    case Step::K:
      // A file replaced in step K or N makes the sequence end with a reboot in place of a reload.
      reboot_ = true;
      bytesDone_ = bytesBefore_ + fileSize_;
      PostProgress();
      ++newerAt_;
      EnterNewer();
      break;
    case Step::M: {
      // The fetched copy is compared with the PC file byte for byte or in whatever way FilesEqual
      // does it, and then removed in either case.
      const bool equal = core::FilesEqual(tempFile_, pcFile_);
      std::error_code ec;
      // file-io: Sequence::TransferFinished
      std::filesystem::remove(tempFile_, ec);
      // The fetch moved the progress too, but the file is not done yet. With 1000 before and a
      // size of 300 it goes from 1300 back to 1000; then either the equal file counts 300 at once,
      // or step N counts them while sending.
      bytesDone_ = bytesBefore_;
      if (equal) {
        bytesDone_ += fileSize_;
        PostProgress();
        ++modifiedAt_;
        EnterModified();
      } else {
        BeginTransfer(Step::N, controllerFile_, pcFile_, 0);
      }
      break;
    }
    case Step::N:
      reboot_ = true;
      bytesDone_ = bytesBefore_ + fileSize_;
      PostProgress();
      ++modifiedAt_;
      EnterModified();
      break;
    case Step::O:
      // Counts the file in full, even if the last progress report came before 100 percent.
      bytesDone_ = bytesBefore_ + fileSize_;
      PostProgress();
      port_.Print("Ok\r\n");
      ++transferAt_;
      EnterTransfer();
      break;
    default:
      break;
  }
}

// transferring_ is cleared after the stop, so a completion still on its way is ignored. Before
// Start and after the end there is nothing to cancel, and an earlier result is kept.
void Sequence::OnCancel() {
  if (step_ == Step::Done || step_ == Step::Idle) return;
  if (transferring_) {
    port_.StopTransfer();
    transferring_ = false;
  }
  End(kTerminated);
}

// ---- replies ----

void Sequence::OnReply(ReplyKind kind, const std::string& raw) {
  // A late reply must not be taken as the answer to a later step, so none is accepted while a
  // transfer runs or when no step waits.
  if (step_ == Step::Done || step_ == Step::Idle || transferring_) return;
  // A dead link ends every step with its error: nothing more can reach the controller.
  if (kind == ReplyKind::DeadLink) {
    End(kCommFailed);
    return;
  }
  const std::string r(core::ReplyValue(raw));
  const bool ok = kind == ReplyKind::Reply;
  switch (step_) {
    case Step::A: {
      // An empty platform would be a prefix of every reply, so it is refused explicitly.
      bool accepted = ok && plat::StartsWithNoCase(r, setup_.platform) && !setup_.platform.empty();
      // The download is content with the platform; an update also needs the project's target. No
      // repeat here, as the controller has given a valid answer that will not change.
      if (accepted && setup_.update && !plat::StartsWithNoCase(r, setup_.target)) {
        End(kWrongPlatform);
        return;
      }
      if (!accepted) {
        if (!Retry()) End(ok ? kWrongPlatform : kCommFailed);
        return;
      }
      port_.Print("Ok\r\n");
      // An update stops nothing and goes straight to the port check. Over the UDP link the path is
      // B or G, without unloading and port check. Otherwise unloading (D) outranks stopping (B),
      // and with neither the port check follows.
      if (setup_.update)
        Enter(Step::F);
      else if (setup_.udpLink)
        Enter(setup_.stopProject ? Step::B : Step::G);
      else
        Enter(setup_.stopPrograms ? Step::D : setup_.stopProject ? Step::B : Step::F);
      return;
    }
    case Step::B:
    case Step::C:
    case Step::D:
    case Step::E:
      if (!(ok && FirstBlank(r))) {
        if (!Retry()) End(kCommFailed);
        return;
      }
      // The chains are B, C, E and D, E: both end with the reset of the controller error, and from
      // there the UDP link skips the port check.
      if (step_ == Step::B)
        Enter(Step::C);
      else if (step_ == Step::E)
        Enter(setup_.udpLink ? Step::G : Step::F);
      else
        Enter(Step::E);
      return;
    case Step::F:
      if (!(ok && r.size() >= 2 && r[0] == '=' && std::isdigit(static_cast<unsigned char>(r[1])))) {
        if (!Retry()) End(kCommFailed);
        return;
      }
      // The search starts behind the '='. For "=13" the ports '1' and '3' are found and '2' ends
      // with kNoCiPort.
      if (r.find(setup_.kernelComPort, 1) == std::string::npos)
        End(kNoCiPort);
      else
        Enter(Step::G);
      return;
    case Step::G: {
      if (!(ok && !r.empty() && r[0] >= 'A' && r[0] <= 'Z')) {
        if (!Retry()) End(kCommFailed);
        return;
      }
      // Takes the leading run of capital letters as the drives: "ACD 5" gives "ACD". EnterDelete
      // later uses them for names with '*'.
      std::size_t n = 0;
      while (n < r.size() && r[n] >= 'A' && r[n] <= 'Z') ++n;
      drives_ = r.substr(0, n);
      // A single needed drive that is not there ends the sequence before any file is deleted or
      // sent. Small letters in the check's list are accepted.
      for (char d : setup_.checkDrives)
        if (drives_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(d)))) == std::string::npos) {
          End(kMissingDrive);
          return;
        }
      Enter(Step::H);
      return;
    }
    case Step::H:
      // Best effort: any answer moves on, and so does the last failed try.
      if (kind == ReplyKind::Timeout && Retry()) return;
      NextDelete();
      return;
    case Step::I: {
      FileInfo info;
      if (!(ok && ParseFileInfo(r, info))) {
        // An error reply is repeated like a time-out. Only the kind of the last failed try decides
        // whether the file is reported missing or the link failed.
        if (Retry()) return;
        if (kind == ReplyKind::Error) {
          char line[400];
          std::snprintf(line, sizeof line, "\r\nERROR: File %s on the remote controller is missing.\r\n",
                        controllerFile_.c_str());
          port_.Print(line);
          End(kMissingFile);
        } else {
          End(kCommFailed);
        }
        return;
      }
      // Three seconds of difference are let pass: with 100 on the controller, an expected 103 is
      // fine and 104 is older. An older file is only reported, and the sequence goes on.
      if (info.time + 3 < expectedTime_) {
        char line[400];
        std::snprintf(line, sizeof line,
                      setup_.update ? "\r\nWARNING: File %s on the remote controller is older than the locally stored file.\r\n"
                                    : "\r\nINFO: File %s on the remote controller is older than the locally stored file.\r\n",
                      controllerFile_.c_str());
        port_.Print(line);
      } else {
        port_.Print("Ok\r\n");
      }
      ++checkAt_;
      EnterCheck();
      return;
    }
    case Step::J: {
      FileInfo info;
      if (!(ok && ParseFileInfo(r, info))) {
        if (Retry()) return;
        // An error reply after the last try is taken as a missing file, which is then sent. Unlike
        // below, newDrivers is not asked.
        if (kind == ReplyKind::Error)
          BeginTransfer(Step::K, controllerFile_, pcFile_, 0);
        else
          End(kCommFailed);
        return;
      }
      const bool older = info.time + 3 < expectedTime_;
      const bool otherSize = info.size != fileSize_;
      // A file that is there but differs is replaced only when the project wants new drivers;
      // otherwise the difference is just printed.
      if ((older || otherSize) && setup_.newDrivers) {
        BeginTransfer(Step::K, controllerFile_, pcFile_, 0);
        return;
      }
      if (older || otherSize) {
        char line[400];
        std::snprintf(line, sizeof line,
                      older ? "\r\nINFO: File %s on the remote controller is older than the locally stored file.\r\n"
                            : "INFO: File %s on the controller is different in size than the locally stored file.\r\n",
                      controllerFile_.c_str());
        port_.Print(line);
      }
      // A file that is not sent still counts in full, since the total includes it and the bar
      // would otherwise stay behind.
      bytesDone_ += fileSize_;
      PostProgress();
      port_.Print("Ok\r\n");
      ++newerAt_;
      EnterNewer();
      return;
    }
    case Step::L: {
      if (!(ok && r.size() >= 2 && r[0] == '=' && std::isdigit(static_cast<unsigned char>(r[1])))) {
        if (Retry()) return;
        // With no file on the controller there is nothing to compare, so step M is skipped and the
        // file is sent.
        if (kind == ReplyKind::Error)
          BeginTransfer(Step::N, controllerFile_, pcFile_, 0);
        else
          End(kCommFailed);
        return;
      }
      // The conversion stops at the comma, so only the size is taken from the reply.
      const unsigned long size = std::strtoul(r.c_str() + 1, nullptr, 10);
      // An equal size does not prove equal content: the file is fetched and compared in step M. A
      // different size settles it without the fetch.
      if (size == fileSize_) {
        char name[64];
        std::snprintf(name, sizeof name, "_%lu.tmp", static_cast<unsigned long>(port_.Now()));
        tempFile_ = (std::filesystem::path(setup_.projectFolder) / name).string();
        BeginTransfer(Step::M, tempFile_, controllerFile_, 1);
      } else {
        BeginTransfer(Step::N, controllerFile_, pcFile_, 0);
      }
      return;
    }
    case Step::S:
      // Only the exact "=1" is success. An error reply means the controller refused the update;
      // anything else counts as a failed communication.
      if (ok && r == "=1") {
        Enter(reboot_ ? Step::R : Step::P);
      } else if (kind == ReplyKind::Error) {
        End(kUpdateRefused);
      } else {
        End(kCommFailed);
      }
      return;
    case Step::P:
      if (!(ok && FirstBlank(r))) {
        if (!Retry()) End(kCommFailed);
        return;
      }
      // Without autostart the reload is the last step. A reboot never comes here, as step R takes
      // the place of P.
      if (setup_.autostart)
        Enter(Step::Q);
      else
        End(kComplete);
      return;
    case Step::Q:
      if (!(ok && FirstBlank(r))) {
        if (!Retry()) End(kCommFailed);
        return;
      }
      End(kComplete);
      return;
    case Step::R:
      // The controller restarts and cannot answer: the time-out is the success.
      if (kind == ReplyKind::Timeout) {
        End(kComplete);
        return;
      }
      // Any answer shows that the controller is still running, so the command is sent again until
      // the tries are used up.
      if (!Retry()) End(kCommFailed);
      return;
    default:
      return;
  }
}

}  // namespace download
