#include "core/module_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <plat/files.h>
#include <plat/ini.h>
#include <plat/save_set.h>
#include <plat/text.h>

#include "core/runtime.h"
#include "core/services.h"
#include "core/util.h"
#include "core/write_failure.h"
#include "paths.h"

namespace core {

namespace {

void ErrorBox(const std::string& text) { App().messageBox(text, kMbOk | kMbIconStop); }

bool Exists(const std::string& path) { return plat::StatFile(path).has_value(); }

// Copies a file keeping its last-write time (the make compares times). A failure gives in why
// the file that failed, the original or the copy, and the system's reason.
bool CopyFile(const std::string& from, const std::string& to, bool overwrite, std::string* why = nullptr) {
  const auto fail = [why](const std::string& file, const char* what, int err) {
    if (why) *why = "'" + plat::PathText(file) + "' " + what + ": " + plat::SystemErrorText(err ? err : EIO);
    return false;
  };
  errno = 0;
  auto fi = plat::StatFile(from);
  if (!fi || fi->isDir) return fail(from, "cannot be read", fi ? EISDIR : errno);
  if (!overwrite) {
    // file-io: CopyFile
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return fail(to, "could not be written", errno);
    ::close(fd);
  }
  errno = 0;
  // file-io: CopyFile
  if (CopyFileKeepTime(to, from)) return true;
  const int err = errno;
  // file-io: CopyFile
  plat::ReadingFile probe;
  // file-io: CopyFile
  if (!probe.Open(from)) return fail(from, "cannot be read", probe.Error());
  return fail(to, "could not be written", err);
}

// The companions of a module that could not be copied, said in one box: the module is there
// without them.
void SayCompanionsNotCopied(const std::vector<std::string>& failures) {
  if (failures.empty()) return;
  std::string text = "These files were not copied with the module:";
  for (const std::string& f : failures) text += "\n" + f;
  ErrorBox(text);
}

// Reads a file whole as the copy to make at to, with its times (the make compares them); false with
// why naming the file and the reason when it is there and cannot be read, or is missing.
bool ReadCopy(const std::string& from, const std::string& to, std::vector<SideFileCopy>& copies, std::string& why) {
  // file-io: ReadCopy
  plat::FileContent c = plat::ReadFileContent(from);
  struct stat st {};
  errno = 0;
  if (!c.data || ::stat(from.c_str(), &st) != 0) {
    why = "'" + plat::PathText(from) + "' cannot be read: " + plat::SystemErrorText(c.err ? c.err : errno ? errno : EIO);
    return false;
  }
  copies.push_back({to, std::move(*c.data), {st.st_atim, st.st_mtim}});
  return true;
}

// The last refused write of a set as a copy's failure: the file and the reason.
std::string NotWrittenText() {
  const plat::WriteFailure& f = plat::LastWriteFailure();
  return "'" + plat::PathText(f.path) + "' could not be written: " +
         WriteFailureReason(f);
}

// A file of the user's folder spelt in any letters.
std::string ResolveUserFile(const std::string& path) {
  const std::string dir = plat::DirName(path);
  auto real = plat::ResolveInDir(dir, plat::BaseName(path));
  return real ? *real : path;
}

std::unique_ptr<ModuleEntry> NewEntry(int language, const ModuleChoice& c) {
  return CreateModuleEntry(language, c.kind, c.number, c.version, c.comment);
}

}  // namespace

void ApplySelectedVersionRule(ModuleEntry& entry) {
  entry.selected = 1;
  CProject& p = GetProject();
  for (int i = 0; i < p.GetModuleCount(); ++i) {
    ModuleEntry* o = p.GetModule(i);
    if (o == &entry || !o->selected) continue;
    if (o->kind == entry.kind && o->number == entry.number && o->version != entry.version) {
      o->selected = 0;
      App().updateProjectViews(4, o);
    }
  }
}

namespace {

// Every file of a module: its source, the files beside it and its objects.
std::vector<std::string> ModuleFilePaths(const ModuleEntry& entry) {
  CProject& p = GetProject();
  std::vector<std::string> out = {p.GetModuleSourcePath(entry), p.GetModuleBakPath(entry),  p.GetModuleXrefPath(entry),
                                  p.GetModuleLogPath(entry),    p.GetModuleMfuPath(entry),  p.GetModuleBmpPath(entry),
                                  p.GetModuleOutPath(entry)};
  for (const char* t : kControllerTypes) out.push_back(p.GetModuleObjPath(entry, t));
  return out;
}

}  // namespace

bool DeleteModule(ModuleEntry* entry) {
  if (!entry) return false;
  CProject& p = GetProject();
  const std::string src = p.GetModuleSourcePath(*entry);
  // The source goes last: while it is there the module stays in the list.
  std::vector<std::string> files = ModuleFilePaths(*entry);
  std::rotate(files.begin(), files.begin() + 1, files.end());
  const auto refuse = [&](const std::string& text) {
    ErrorBox(text);
    App().updateProjectViews(0, entry);
    return false;
  };
  // Every file is looked at before the first goes: one that may not be removed leaves the
  // module and all its files as they are.
  std::vector<std::string> there;
  for (const std::string& f : files) {
    errno = 0;
    auto fi = plat::StatFile(f);
    std::string why;
    if (!fi && errno != ENOENT && errno != ENOTDIR) why = plat::SystemErrorText(errno ? errno : EIO);
    else if (!fi) continue;
    else if (fi->isDir) why = "it is a folder";
    else if (fi->readOnly) why = "it is read-only";
    else if (const std::string dir = plat::DirName(f); ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
      why = "the folder " + plat::PathText(dir) + " does not allow it (" + plat::SystemErrorText(errno) + ")";
    if (!why.empty())
      return refuse(Format("'%s'\n\nFailed to delete the file: %s.\nThe module and its files were left as they are.",
                           plat::PathText(f).c_str(), why.c_str()));
    there.push_back(f);
  }
  if (App().isDocumentOpen(src)) App().closeDocument(src);
  for (std::size_t i = 0; i < there.size(); ++i) {
    // file-io: DeleteModule
    if (::unlink(there[i].c_str()) == 0 || errno == ENOENT) continue;
    std::string text = Format("'%s'\n\nFailed to delete the file: %s.\nThe module stays in the list with these files:",
                              plat::PathText(there[i]).c_str(), plat::SystemErrorText(errno).c_str());
    for (std::size_t j = i; j < there.size(); ++j) text += "\n" + plat::PathText(there[j]);
    return refuse(text);
  }
  std::unique_ptr<ModuleEntry> owned = p.RemoveModule(entry);
  p.SaveModules();
  return true;
}

ModuleFilesThere ModuleFilesOf(const ModuleEntry& entry) {
  ModuleFilesThere there;
  for (const std::string& f : ModuleFilePaths(entry)) {
    struct stat st {};
    if (::lstat(f.c_str(), &st) != 0) continue;
    there.files.push_back({f, {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)}});
    // The user agreed to replace the module: a file of it not read whole is no longer kept back.
    plat::ReleaseFile(f);
  }
  return there;
}

bool RemoveFilesLeft(const ModuleFilesThere& there) {
  plat::SaveSet gone;
  for (const auto& [path, id] : there.files) {
    struct stat st {};
    // A file a save put in place since is another file under the same name.
    if (::lstat(path.c_str(), &st) != 0 || static_cast<unsigned long long>(st.st_dev) != id.first ||
        static_cast<unsigned long long>(st.st_ino) != id.second)
      continue;
    gone.Remove(path);
  }
  // file-io: RemoveFilesLeft
  return gone.Empty() || CommitReported(gone);
}

std::optional<std::vector<SideFileCopy>> ReadSideFiles(const std::string& source, const std::string& target,
                                                      std::string& why) {
  std::vector<SideFileCopy> copies;
  for (const char* ext : {".XREF", ".LOG", ".MFU", ".BMP"}) {
    const std::string from = plat::ResolvePathCase(ReplaceExtension(source, ext));
    // file-io: ReadSideFiles
    plat::FileContent c = plat::ReadFileContent(from);
    if (c.Missing()) continue;
    struct stat st {};
    if (!c.data || ::stat(from.c_str(), &st) != 0) {
      why = Format("'%s'\n\nThe file could not be read: %s.\nNone of the files of this save was changed.",
                   plat::PathText(from).c_str(), plat::SystemErrorText(c.err ? c.err : errno ? errno : EIO).c_str());
      return std::nullopt;
    }
    SideFileCopy copy{plat::ResolvePathCase(ReplaceExtension(target, ext)), std::move(*c.data), {st.st_atim, st.st_mtim}};
    copies.push_back(std::move(copy));
  }
  return copies;
}

void KeepSideFileTimes(const std::vector<SideFileCopy>& copies) {
  for (const SideFileCopy& c : copies) ::utimensat(AT_FDCWD, c.path.c_str(), c.times, 0);
}

ModuleEntry* NewProgram(int kind, ModuleDialogs& dlg) {
  int language = kLangStl;
  if (!dlg.AskLanguage(language)) return nullptr;
  ModuleChoice c;
  if (!dlg.AskNewModule("New Program", kind, "", c)) return nullptr;
  if (c.overwrite) {
    App().updateProjectViews(3, c.overwrite);
    if (!DeleteModule(c.overwrite)) return nullptr;
  }
  CProject& p = GetProject();
  std::unique_ptr<ModuleEntry> owned = NewEntry(language, c);
  ModuleEntry* e = owned.get();
  p.AddModule(std::move(owned));
  ApplySelectedVersionRule(*e);
  const std::string src = p.GetModuleSourcePath(*e);
  if (Exists(src)) {
    App().messageBox(Format("'%s'\n\nThe file already exists and will be used for the new program.", plat::PathText(src).c_str()),
                     kMbOk | kMbIconInformation);
  } else {
    ModuleEntry* older = nullptr;
    for (int v = e->version - 1; v >= 1 && !older; --v) older = p.FindModule(language, e->kind, e->number, v);
    if (older) {
      const std::string oldSrc = p.GetModuleSourcePath(*older);
      if (App().isDocumentOpen(oldSrc)) App().saveDocument(oldSrc);
      std::string why;
      // file-io: NewProgram
      if (!CopyFile(oldSrc, src, false, &why)) {
        ErrorBox(Format("'%s'\n\nFailed to copy the file.", older->fileName.c_str()) + "\n\n" + why);
        DeleteModule(e);
        return nullptr;
      }
    } else {
      // file-io: NewProgram
      int fd = ::open(src.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        const int err = errno;
        ErrorBox(Format("'%s'\n\nFailed to create empty file.\n\n%s.", plat::PathText(src).c_str(),
                        plat::SystemErrorText(err).c_str()));
        DeleteModule(e);
        return nullptr;
      }
      ::close(fd);
    }
  }
  p.SaveModules();
  App().updateProjectViews(2, e);
  return e;
}

ModuleEntry* ImportModule(const std::string& path, int language, ModuleDialogs& dlg) {
  if (language < 0 || language > kLangLdr) return nullptr;
  const std::string abs = ResolveUserFile(plat::AbsolutePath(path));
  ModuleChoice c;
  if (!dlg.AskNewModule(ResText(8715, "Import Module"), kKindCfm, plat::BaseName(abs), c)) return nullptr;
  CProject& p = GetProject();
  ModuleEntry* e = nullptr;
  if (c.overwrite) {
    App().updateProjectViews(3, c.overwrite);
    if (language == kLangImported && c.overwrite->language == kLangImported) {
      e = c.overwrite;
      e->comment = c.comment.substr(0, 255);
    } else if (!DeleteModule(c.overwrite)) {
      return nullptr;
    }
  }
  if (!e) {
    std::unique_ptr<ModuleEntry> owned = NewEntry(language, c);
    e = owned.get();
    p.AddModule(std::move(owned));
  }
  ApplySelectedVersionRule(*e);
  // What the import takes is read whole first and written as one set: a main file that cannot be
  // read, or a set that cannot be put in place, changes no file. A companion that is there and
  // cannot be read is said; the module comes in without it.
  std::string why;
  std::vector<SideFileCopy> copies;
  const std::string target = p.GetTarget();
  bool copied = ReadCopy(abs, language != kLangImported ? p.GetModuleSourcePath(*e) : p.GetModuleObjPath(*e, target),
                         copies, why);
  // Companions X.MFU, X.BMP, X.OUT: the name with one, two, ... extensions replaced. The first
  // that is there is the one: one that cannot be read is said, never passed over for another.
  const std::string dir = plat::DirName(abs);
  const std::string base = plat::BaseName(abs);
  const std::pair<const char*, std::string> companions[] = {
      {".MFU", p.GetModuleMfuPath(*e)}, {".BMP", p.GetModuleBmpPath(*e)}, {".OUT", p.GetModuleOutPath(*e)}};
  std::vector<std::string> notCopied;
  for (const auto& [ext, dest] : companions) {
    if (!copied) break;
    std::string stem = base;
    while (stem.find('.') != std::string::npos) {
      stem = stem.substr(0, stem.rfind('.'));
      const std::string cand = InDir(dir, stem + ext);
      if (!Exists(cand)) continue;
      std::string companionWhy;
      if (!ReadCopy(cand, dest, copies, companionWhy)) notCopied.push_back(companionWhy);
      break;
    }
  }
  if (copied) {
    plat::SaveSet save;
    for (const SideFileCopy& f : copies) save.Write(f.path, f.data);
    if (language == kLangImported) {
      save.WriteProfile(p.GetModuleSourcePath(*e), {{"Import", std::nullopt, target, abs}});
      const std::string obj = p.GetModuleObjPath(*e, target);
      save.Write(p.GetModuleLogPath(*e), DateText(std::time(nullptr)) + "\r\n" +
                                             Format("importing %s \r\n  %s\r\n", plat::BaseName(obj).c_str(), abs.c_str()));
    }
    // file-io: ImportModule
    copied = save.Commit();
    if (!copied) why = NotWrittenText();
  }
  if (!copied) {
    ErrorBox(Format("'%s'\n\nFailed to copy the file.", plat::PathText(abs).c_str()) + "\n\n" + why);
    // Nothing of the set was written: a new entry only leaves the list, and a module imported
    // again over itself keeps what it had.
    if (e != c.overwrite) GetProject().RemoveModule(e);
    return nullptr;
  }
  KeepSideFileTimes(copies);
  SayCompanionsNotCopied(notCopied);
  p.SaveModules();
  App().updateProjectViews(2, e);
  return e;
}

bool ExportModule(const ModuleEntry& entry, const std::string& target, int language) {
  CProject& p = GetProject();
  const std::string abs = plat::AbsolutePath(target);
  const std::string main = language == kLangImported ? p.GetModuleObjPath(entry) : p.GetModuleSourcePath(entry);
  // The module and its companions are read whole first and written as one set: all of them, or
  // none. A companion that is there and cannot be read is said; the module goes out without it.
  std::string why;
  std::vector<SideFileCopy> copies;
  if (!ReadCopy(main, abs, copies, why)) {
    ErrorBox(Format("'%s'\n\nFailed to copy the file.", plat::PathText(abs).c_str()) + "\n\n" + why);
    return false;
  }
  std::vector<std::string> notCopied;
  const auto companion = [&](const std::string& from, const std::string& to) {
    if (!Exists(from)) return false;
    std::string companionWhy;
    if (!ReadCopy(from, to, copies, companionWhy)) notCopied.push_back(companionWhy);
    return true;
  };
  if (language == kLangLdr) companion(p.GetModuleOutPath(entry), ReplaceExtension(abs, ".OUT"));
  const std::string mfu = ReplaceExtension(abs, ".MFU");
  const bool ownMfu = companion(p.GetModuleMfuPath(entry), mfu);
  std::string bare = plat::BaseName(abs);
  bare = bare.substr(0, bare.find('.'));
  companion(p.GetModuleBmpPath(entry), plat::JoinPath(plat::DirName(abs), bare + ".BMP"));
  plat::SaveSet save;
  for (const SideFileCopy& f : copies) save.Write(f.path, f.data);
  if (!ownMfu)
    save.WriteProfile(mfu, {{"MODULE", std::nullopt, "INFO_" + App().language(), entry.comment},
                            {"MODULE", std::nullopt, "INFO_GB", entry.comment}});
  // file-io: ExportModule
  if (!save.Commit()) {
    ErrorBox(Format("'%s'\n\nFailed to copy the file.", plat::PathText(abs).c_str()) + "\n\n" + NotWrittenText());
    return false;
  }
  KeepSideFileTimes(copies);
  SayCompanionsNotCopied(notCopied);
  return true;
}

ModuleInfo GetModuleInfo(const ModuleEntry& entry) {
  CProject& p = GetProject();
  ModuleInfo mi;
  const bool imported = entry.language == kLangImported;
  const std::string main = imported ? p.GetModuleObjPath(entry) : p.GetModuleSourcePath(entry);
  mi.text = Format("%s: \t\t%s\r\n", "File", plat::PathText(main).c_str());
  if (auto fi = plat::StatFile(main)) {
    mi.text += Format("%s: \t\t%llu %s\r\n", "Size", static_cast<unsigned long long>(fi->size), "bytes");
    mi.text += Format("%s: \t\t%s\r\n\r\n", "Date", LongDateText(fi->mtime).c_str());
  } else {
    mi.text += Format("%s: \t\t \r\n", "Size");
    mi.text += Format("%s: \t\t \r\n\r\n", "Date");
  }
  if (imported) {
    std::string info;
    if (App().moduleFileInfo && App().moduleFileInfo(main, info)) {
      auto nl = info.find('\n');
      mi.languageLine = info.substr(0, nl == std::string::npos ? info.size() : nl);
      while (!mi.languageLine.empty() && mi.languageLine.back() == '\r') mi.languageLine.pop_back();
      if (nl != std::string::npos) mi.text += info.substr(nl + 1);
    } else {
      mi.languageLine = Format("%s:\t", "Language");
      mi.text += "Please import this module for the current controller type";
    }
  } else {
    mi.languageLine = Format("%s: \t%s", "Language", entry.language == kLangLdr ? "Ladder Diagram" : "Statement List");
    auto obj = plat::StatFile(p.GetModuleObjPath(entry));
    mi.text += Format("%s: \t%s\r\n", "Last Compiled", obj ? LongDateText(obj->mtime).c_str() : "");
  }
  return mi;
}

bool ShowModuleProperties(ModuleEntry* entry, ModuleDialogs& dlg) {
  if (!entry) return false;
  CProject& p = GetProject();
  ModuleInfo info = GetModuleInfo(*entry);
  // file-io: ShowModuleProperties
  auto log = plat::ReadFile(p.GetModuleLogPath(*entry));
  ModuleChoice c;
  c.kind = entry->kind;
  c.number = entry->number;
  c.version = entry->version;
  c.comment = entry->comment;
  if (!dlg.ShowProperties(*entry, info, log ? &*log : nullptr, c)) return false;
  const std::string oldSrc = p.GetModuleSourcePath(*entry);
  const bool wasOpen = App().isDocumentOpen(oldSrc);
  std::string newSrc = oldSrc;
  if (c.kind == entry->kind && c.number == entry->number && c.version == entry->version) {
    if (c.comment != entry->comment) {
      entry->comment = c.comment.substr(0, 255);
      App().updateProjectViews(3, entry);
      App().updateProjectViews(2, entry);
    }
  } else {
    std::unique_ptr<ModuleEntry> owned = NewEntry(entry->language, c);
    ModuleEntry* ne = owned.get();
    ne->selected = entry->selected;
    // The module's files move to the new names in one set, all or none; a module whose place
    // they take loses its files only with that set (its window closes first, as at its delete).
    ModuleEntry* replaced = c.overwrite && c.overwrite != entry ? c.overwrite : nullptr;
    if (replaced) {
      const std::string src = p.GetModuleSourcePath(*replaced);
      if (App().isDocumentOpen(src)) App().closeDocument(src);
    }
    // The letter-code text moves too, so ladder errors map onto the renamed program.
    std::vector<std::pair<std::string, std::string>> moves = {
        {oldSrc, p.GetModuleSourcePath(*ne)},
        {p.GetModuleBakPath(*entry), p.GetModuleBakPath(*ne)},
        {p.GetModuleXrefPath(*entry), p.GetModuleXrefPath(*ne)},
        {p.GetModuleLogPath(*entry), p.GetModuleLogPath(*ne)},
        {p.GetModuleMfuPath(*entry), p.GetModuleMfuPath(*ne)},
        {p.GetModuleBmpPath(*entry), p.GetModuleBmpPath(*ne)},
        {p.GetModuleOutPath(*entry), p.GetModuleOutPath(*ne)},
    };
    for (const char* t : kControllerTypes) moves.emplace_back(p.GetModuleObjPath(*entry, t), p.GetModuleObjPath(*ne, t));
    plat::SaveSet save;
    std::vector<SideFileCopy> moved;
    std::vector<std::string> targets;
    for (const auto& [from, to] : moves) {
      // file-io: ShowModuleProperties
      plat::FileContent content = plat::ReadFileContent(from);
      if (content.Missing()) continue;
      struct stat st {};
      if (!content.data || ::stat(from.c_str(), &st) != 0) {
        ErrorBox(Format("'%s'\n\nFailed to rename the file: it could not be read: %s.\nNone of the module's files "
                        "was changed.",
                        plat::PathText(from).c_str(),
                        plat::SystemErrorText(content.err ? content.err : errno ? errno : EIO).c_str()));
        return false;
      }
      const std::string dest = plat::ResolvePathCase(to);
      save.Write(dest, *content.data);
      save.Remove(from);
      targets.push_back(dest);
      moved.push_back({dest, {}, {st.st_atim, st.st_mtim}});
    }
    if (replaced) {
      for (const auto& [path, id] : ModuleFilesOf(*replaced).files)
        if (std::find(targets.begin(), targets.end(), path) == targets.end()) save.Remove(path);
    }
    // file-io: ShowModuleProperties
    if (!save.Empty() && !CommitReported(save)) return false;
    // The moved files keep their times (the make compares them).
    KeepSideFileTimes(moved);
    if (replaced) {
      App().updateProjectViews(3, replaced);
      const std::unique_ptr<ModuleEntry> gone = p.RemoveModule(replaced);
    }
    newSrc = p.GetModuleSourcePath(*ne);
    p.AddModule(std::move(owned));
    if (ne->selected) ApplySelectedVersionRule(*ne);
    std::unique_ptr<ModuleEntry> old = p.RemoveModule(entry);
    App().updateProjectViews(3, old.get());
    App().updateProjectViews(2, ne);
  }
  p.SaveModules();
  if (wasOpen && newSrc != oldSrc) App().renameDocument(oldSrc, newSrc);
  App().updateEditorViews();
  return true;
}

}  // namespace core
