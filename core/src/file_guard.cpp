#include "core/file_guard.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/services.h"
#include "core/util.h"
#include "core/write_failure.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "plat/text.h"

namespace core {

std::optional<std::string> FileGuard::Read(const std::string& path) {
  path_ = path;
  why_.clear();
  kept_.clear();
  whyInQuestion_ = false;
  // file-io: core::FileGuard::Read
  plat::FileContent c = plat::ReadFileContent(path);
  if (c.data) {
    state_ = State::kWhole;
    return std::move(c.data);
  }
  if (c.Missing()) {
    state_ = State::kMissing;
    return std::nullopt;
  }
  state_ = State::kUnreadable;
  why_ = "it could not be read (" + plat::SystemErrorText(c.err) + ")";
  plat::HoldFile(path, why_);
  App().messageBox(Format("'%s'\n\nThe file cannot be read: %s.\nIt is left as it is.", plat::PathText(path).c_str(),
                          plat::SystemErrorText(c.err).c_str()),
                   kMbOk | kMbIconStop);
  return std::nullopt;
}

void FileGuard::NotWholeQuietly(const std::string& why) {
  if (state_ == State::kUnreadable || state_ == State::kNotWhole) return;
  state_ = State::kNotWhole;
  why_ = why;
  plat::HoldFile(path_, "it was not read whole");
}

void FileGuard::NotWhole(const std::string& why) {
  if (state_ == State::kUnreadable || state_ == State::kNotWhole) return;
  NotWholeQuietly(why);
  App().messageBox(Format("'%s'\n\n%s.\nThe file is left as it is: it is replaced only when you agree.",
                          plat::PathText(path_).c_str(), why.c_str()),
                   kMbOk | kMbIconExclamation);
}

void FileGuard::SectionNotWhole(std::string_view section, const std::string& why, bool say) {
  if (state_ == State::kUnreadable || state_ == State::kNotWhole || state_ == State::kSectionNotWhole) return;
  state_ = State::kSectionNotWhole;
  section_ = std::string(section);
  why_ = why;
  if (say)
    App().messageBox(Format("'%s'\n\n%s\n\nThe section [%s] is left as it is in the file: it is replaced only when "
                            "you agree.",
                            plat::PathText(path_).c_str(), why.c_str(), section_.c_str()),
                     kMbOk | kMbIconExclamation);
}

void FileGuard::SectionNotWholeAsked(std::string_view section, const std::string& why) {
  if (state_ == State::kUnreadable || state_ == State::kNotWhole || state_ == State::kSectionNotWhole) return;
  SectionNotWhole(section, why, false);
  whyInQuestion_ = true;
}

bool FileGuard::MayReplace(const std::string& path, std::string_view with) {
  const bool section = state_ == State::kSectionNotWhole;
  if (section) {
    std::error_code ec;
    if (path != path_ && !std::filesystem::equivalent(path, path_, ec)) return true;
  } else if (Whole() || !plat::HeldReason(path)) {
    // Another file (Save As elsewhere) is not the damaged one, unless it is that file by another name.
    return true;
  }
  const std::string what = section ? "The section [" + section_ + "] was not read whole" : "The file was not read whole";
  const std::string kept = plat::PathText(plat::KeptName(path_));
  const std::string q =
      section && whyInQuestion_
          ? Format("'%s'\n\n%s\n\nReplace the section [%s] with %s?\n\nThe file as it is now is kept as '%s'.",
                   plat::PathText(path_).c_str(), why_.c_str(), section_.c_str(), std::string(with).c_str(), kept.c_str())
          : Format("'%s'\n\n%s. Replace it with %s?\n\nThe file as it is now is kept as '%s'.",
                   plat::PathText(path_).c_str(), what.c_str(), std::string(with).c_str(), kept.c_str());
  if (App().messageBox(q, kMbYesNo | kMbIconQuestion) != kIdYes) return false;
  plat::ClearLastWriteFailure();
  // file-io: FileGuard::MayReplace
  kept_ = plat::KeepOriginal(path_);
  if (kept_.empty()) {
    ReportWriteFailure();
    return false;
  }
  // A section's lines are in the copy: the file is the program's to write again.
  if (section) state_ = State::kWhole;
  else plat::ReleaseFile(path_);
  return true;
}

void FileGuard::Written() {
  if (!path_.empty()) plat::ReleaseFile(path_);
  state_ = State::kWhole;
  why_.clear();
}

std::string SettingsTextFault(std::string_view text) {
  if (!plat::IsProfileText(text)) return "it holds bytes that are not settings text";
  if (!plat::EndsWithLineEnd(text)) return "it ends inside a line: it may have been cut short";
  return {};
}

bool CheckSettingsFile(const std::string& path, std::string_view what) {
  // file-io: core::CheckSettingsFile
  plat::FileContent c = plat::ReadFileContent(path);
  const bool text = c.data && plat::IsProfileText(*c.data);
  // A file held before (a No at an earlier check) that is good now is released.
  if (c.Missing() || (text && plat::EndsWithLineEnd(*c.data))) {
    plat::ReleaseFile(path);
    return true;
  }
  std::string why, with = "the program's settings";
  // A cut file's whole lines are still the user's settings: only the cut line is left out.
  std::string whole;
  if (!c.data) {
    why = "it could not be read (" + plat::SystemErrorText(c.err) + ")";
  } else if (!text) {
    why = "it holds bytes that are not settings text";
  } else {
    const std::size_t end = c.data->find_last_of('\n');
    whole = end == std::string::npos ? std::string() : c.data->substr(0, end + 1);
    std::string cut = c.data->substr(whole.size());
    while (!cut.empty() && (cut.back() == '\r' || cut.back() == 0x1A)) cut.pop_back();
    why = Format("it ends inside a line (%s): it may have been cut short", cut.c_str());
    with = "its whole lines, without the cut one";
  }
  const std::string kept = plat::KeptName(path);
  const std::string q = Format("'%s'\n\nThe %s cannot be used: %s.\nReplace it with %s?\n\n"
                               "The file as it is now is kept as '%s'. With No it is left as it is, and settings "
                               "changed now are not saved.",
                               plat::PathText(path).c_str(), std::string(what).c_str(), why.c_str(), with.c_str(),
                               plat::PathText(kept).c_str());
  plat::HoldFile(path, why);
  // Said once: the refusals of the writes that follow (the file stays held) are not said again.
  const auto saidOnce = [&] {
    plat::WriteFailure said;
    said.path = path;
    said.err = EPERM;
    said.reason = why;
    plat::FirstFailureOfItsRun(said);
    return false;
  };
  if (App().messageBox(q, kMbYesNo | kMbIconQuestion) != kIdYes) return saidOnce();
  plat::ClearLastWriteFailure();
  // file-io: core::CheckSettingsFile
  if (plat::KeepOriginal(path).empty()) {
    ReportWriteFailure();
    return saidOnce();
  }
  // The kept file holds the old bytes; the name gets a file of its own, whatever the mode of the
  // old one (a file nobody may read cannot be replaced in place).
  plat::ReleaseFile(path);
  // file-io: core::CheckSettingsFile
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    plat::RefuseWrite(path, errno);
    plat::HoldFile(path, why);
    ReportWriteFailure();
    return saidOnce();
  }
  // file-io: core::CheckSettingsFile
  return WriteReported([&] { return plat::WriteFileAtomic(path, whole); });
}

}  // namespace core
