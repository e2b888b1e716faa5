#include "jobs/jobs.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <plat/files.h>
#include <plat/text.h>

#include "backend/backend.h"
#include "core/project.h"
#include "core/util.h"
#include "editors/alloclist.h"
#include "editors/operand.h"
#include "ladder/model.h"
#include "ladder/network.h"
#include "stl/fieldbus.h"
#include "stl/pass1.h"
#include "stl/texts.h"

namespace jobs {
namespace {

std::atomic<plat::HWND> g_messageWindow{0};

std::mutex g_typeMutex;
std::function<std::string()> g_typeSource;

std::string ControllerType() {
  std::function<std::string()> source;
  {
    std::lock_guard<std::mutex> lock(g_typeMutex);
    source = g_typeSource;
  }
  if (source) return source();
  return core::GetProject().GetTarget();
}

// The 24-character local time of the log's first line, e.g. "Wed Dec 16 21:24:08 2026".
std::string LogTime() { return core::DateText(core::GetLocalTimeNow()); }

void Post(std::string_view text, bool bold = false) { PostMessageWindowText(text, bold ? 1 : 0); }

// One job kind's state. Written by the starting thread before the worker exists and then only
// by the worker; the running flag and the error count are what callers poll.
struct JobState {
  explicit JobState(bool isLadder) : ladder(isLadder) {}
  const bool ladder;
  std::string folder, module;
  std::string sourcePath, logPath, intPath, xrefPath, allocPath;
  std::FILE* log = nullptr;
  std::FILE* intFile = nullptr;
  std::FILE* xrefFile = nullptr;
  std::unique_ptr<editors::CAllocList> alloc;
  std::unique_ptr<ladder::Model> model;  // ladder jobs: the networks, for the network of a line
  std::string source;
  bool writeFailed = false;
  std::string failedPath;  // the file whose write failed, and why
  int failedErr = 0;
  bool pass1bOpened = false;
  bool networksUnread = false;  // ladder jobs: the ladder file was there but not read whole
  std::atomic<int> errors{0};
  std::atomic<int> lines{0};
  std::atomic<int> running{0};
  std::mutex doneMutex;
  std::condition_variable done;
  std::thread worker;

  ~JobState() {
    if (worker.joinable()) worker.join();
  }

  std::string PathOf(std::string_view ext) const {
    std::string name = module + std::string(ext);
    return plat::InDir(folder, name);
  }

  bool WriteLog(std::string_view text) {
    if (!log) return false;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), log) != text.size() || std::fflush(log) != 0) return Failed(logPath);
    return true;
  }

  // The first failed write is the one said.
  bool Failed(const std::string& path) {
    if (!writeFailed) {
      failedPath = path;
      failedErr = errno ? errno : EIO;
    }
    writeFailed = true;
    return false;
  }

  void CloseEverything() {
    for (std::FILE** f : {&log, &intFile, &xrefFile}) {
      if (*f) std::fclose(*f);
      *f = nullptr;
    }
    alloc.reset();
    model.reset();
    source.clear();
    source.shrink_to_fit();
  }

  // A job file could not be written: the job ends at once with one more error and leaves no log.
  void WriteFailure() {
    Post("\r\n");
    Post(stl::CompilerText(stl::kTxtWriteError) + plat::PathText(failedPath) + ": " +
             plat::SystemErrorText(failedErr) + " ",
         true);
    Post("\r\n");
    CloseEverything();
    // file-io: JobState::WriteFailure
    std::remove(logPath.c_str());
    if (pass1bOpened) {
      // file-io: JobState::WriteFailure
      std::remove(intPath.c_str());
      // file-io: JobState::WriteFailure
      std::remove(xrefPath.c_str());
    }
    errors.fetch_add(1);
  }

  void Run();
};

JobState& Stl() {
  static JobState s(false);
  return s;
}

JobState& Ldr() {
  static JobState s(true);
  return s;
}

class JobSink : public stl::Pass1Sink, public backend::MessageSink {
 public:
  explicit JobSink(JobState& job) : job_(job) {}
  // After a failed write the job says nothing more than the write error.
  void Log(std::string_view text) override {
    if (!job_.writeFailed) job_.WriteLog(text);
  }
  void Message(std::string_view text, bool bold) override {
    if (!job_.writeFailed) Post(text, bold);
  }
  void Print(std::string_view text, bool bold) override {
    if (!job_.writeFailed) Post(text, bold);
  }
  bool Failed() const override { return job_.writeFailed; }

 private:
  JobState& job_;
};

bool WriteAll(std::FILE* f, const std::string& data) {
  return std::fwrite(data.data(), 1, data.size(), f) == data.size() && std::fflush(f) == 0;
}

backend::FieldbusConfig LoadedFieldbusConfig(const std::string& folder) {
  backend::FieldbusConfig c;
  c.exists = stl::FieldbusConfigExists(folder);
  c.loaded = stl::LoadFieldbusConfig(folder);
  c.openFailed = stl::FieldbusConfigOpenFailed();
  c.table = stl::FieldbusConfigTable();
  return c;
}

void JobState::Run() {
  core::InitTimeBias();
  JobSink sink(*this);
  try {
    stl::Pass1Options opt;
    opt.moduleName = module;
    opt.projectFolder = folder;
    opt.allocList = alloc.get();
    opt.notation = editors::DisplayNotation();
    if (ladder) {
      opt.ladder = true;
      const ladder::NetworkList* list = model ? &model->GetNetworkList() : nullptr;
      opt.networkOfLine = [list](int line) { return list ? list->FindLine(line) : 0; };
    }
    stl::Pass1 pass1(source, opt, &sink);
    // An error counted at the start stops the job, except the unread ladder file's: the letter
    // code is still checked, so that its own errors are said too, and only the back end is left out.
    const int unread = networksUnread ? 1 : 0;
    if (errors.load() == unread) {
      errors.fetch_add(pass1.RunA());
      lines.store(pass1.LineCount());
    }
    if (!writeFailed && errors.load() == unread) {
      errno = 0;
      // file-io: JobState::Run
      intFile = std::fopen(intPath.c_str(), "w+");
      if (!intFile) Failed(intPath);
      errno = 0;
      // file-io: JobState::Run
      xrefFile = std::fopen(xrefPath.c_str(), "w+b");
      if (!xrefFile) Failed(xrefPath);
      pass1bOpened = true;
      if (!writeFailed) {
        errors.fetch_add(pass1.RunB());
        lines.store(pass1.LineCount());
        errno = 0;
        if (!WriteAll(intFile, pass1.Intermediate())) Failed(intPath);
        errno = 0;
        if (!writeFailed && !WriteAll(xrefFile, pass1.CrossReference())) Failed(xrefPath);
      }
    }
    if (!writeFailed && errors.load() == 0) {
      std::fclose(intFile);
      intFile = nullptr;
      backend::CompileArgs args;
      args.log = log;
      args.controllerType = ControllerType();
      args.intermediatePath = intPath;
      args.projectFolder = folder;
      args.sourcePath = sourcePath;
      args.moduleFileName = plat::BaseName(sourcePath);
      args.sink = &sink;
      args.fieldbus = LoadedFieldbusConfig;
      errors.fetch_add(ladder ? backend::CompileLadderIntermediate(args) : backend::CompileIntermediate(args));
    }
  } catch (...) {
    errors.fetch_add(1);
  }
  if (writeFailed) {
    WriteFailure();
  } else {
    char buf[512];
    std::snprintf(buf, sizeof buf, stl::CompilerText(ladder ? stl::kTxtLadderSummary : stl::kTxtSummary).c_str(),
                  errors.load(),
                  module.c_str(), lines.load() + 1);
    bool ok = WriteLog(std::string(buf) + "\n");
    Post(std::string(buf) + "\r\n");
    if (!ok) {
      WriteFailure();
    } else {
      CloseEverything();
      // file-io: JobState::Run
      std::remove(intPath.c_str());
      // file-io: JobState::Run
      if (errors.load() > 0) std::remove(xrefPath.c_str());
    }
  }
  {
    std::lock_guard lock(doneMutex);
    running.store(0);
  }
  done.notify_all();
}

}  // namespace

void SetMessageWindowTarget(plat::HWND hwnd) { g_messageWindow.store(hwnd); }

int PostMessageWindowText(std::string_view text, int bold) {
  plat::HWND target = g_messageWindow.load();
  if (target == 0 || !plat::IsWindow(target) || text.empty()) return 0;
  if (text.size() >= 255) text = text.substr(0, 254);
  plat::Atom atom = plat::AddAtom(text);
  if (atom == 0) return 0;
  static const unsigned msg = plat::RegisterWindowMessage("ZVK4MessageWindowMsg");
  if (!plat::PostMessage(target, msg, atom, bold)) plat::DeleteAtom(atom);
  return static_cast<int>(text.size());
}

void SetControllerTypeSourceForTesting(std::function<std::string()> source) {
  std::lock_guard<std::mutex> lock(g_typeMutex);
  g_typeSource = std::move(source);
}

namespace {

int Start(JobState& job, const std::string& projectFolder, const std::string& moduleName) {
  if (job.running.load()) return 0;
  if (job.worker.joinable()) job.worker.join();
  job.errors.store(0);
  job.lines.store(0);
  job.writeFailed = false;
  job.failedPath.clear();
  job.failedErr = 0;
  job.pass1bOpened = false;
  job.networksUnread = false;
  // The folder keeps its case: names on this system are case-sensitive; files inside it are
  // matched without regard to case.
  job.folder = projectFolder;
  job.module = editors::ToUpperAnsi(moduleName);
  // A ladder job reads the letter-code text beside the ladder file.
  job.sourcePath = job.PathOf(job.ladder ? ".OUT" : ".AWL");
  job.logPath = job.PathOf(".LOG");
  job.intPath = job.PathOf(".INT");
  job.xrefPath = job.PathOf(".XREF");
  if (auto p = plat::ResolveInDir(job.folder, "C.BEL")) {
    job.allocPath = *p;
  } else {
    job.allocPath = plat::JoinPath(job.folder, "C.BEL");
  }

  Post(stl::CompilerText(stl::kTxtCompiling) + job.module);
  Post("\r\n");
  // file-io: Start
  job.log = std::fopen(job.logPath.c_str(), "w");
  if (!job.log) {
    Post(stl::CompilerText(job.ladder ? stl::kTxtCouldNotCreateLadderLog : stl::kTxtCouldNotCreateLog));
    Post("\r\n");
    return 0;
  }
  if (!job.WriteLog(LogTime() + "\n" + stl::CompilerText(stl::kTxtCompiling) + job.module + "\n")) {
    job.WriteFailure();
    return 0;
  }

  job.alloc = std::make_unique<editors::CAllocList>(editors::DisplayNotation());
  const int loaded = job.alloc->Load(job.allocPath);
  // A list that is there but not read whole (cut, or records that are no entries) would make its
  // symbols unknown operands: the compile says which file and why, and stops there.
  if (loaded != 1 || !job.alloc->ReadWhole()) {
    if (!job.alloc->ReadWhole()) {
      const std::string text = " The allocation list " + plat::PathText(job.allocPath) +
                               " was not read: " + job.alloc->LastError() + " ";
      if (!job.WriteLog(text + "\n")) {
        job.WriteFailure();
        return 0;
      }
      Post(text, true);
      Post("\r\n");
      job.errors.fetch_add(1);
    }
    job.alloc.reset();
  }

  if (job.ladder) {
    // The networks turn lines of the letter code into the cross reference's network numbers. A
    // ladder file that is there but not read whole is said; the letter code is still checked, but
    // no network is claimed for any line (the cross reference is not kept) and the job fails with
    // one error, before the back end.
    job.model = std::make_unique<ladder::Model>();
    const std::string kopPath = job.PathOf(".KOP");
    // file-io: Start
    plat::FileContent kop = plat::ReadFileContent(kopPath);
    std::string why;
    if (kop.Unreadable()) {
      why = plat::SystemErrorText(kop.err);
    } else if (kop.data && !kop.data->empty()) {
      ladder::NetworkList& list = job.model->GetNetworkList();
      if (!ladder::ReadLadderImage(list, std::vector<uint8_t>(kop.data->begin(), kop.data->end()),
                                   ladder::DefaultHost(), &why)) {
        list.RemoveAll();
        if (why.empty()) why = "it could not be read whole";
      }
    }
    if (!why.empty()) {
      const std::string text = " The ladder file " + plat::PathText(kopPath) + " was not read: " + why + " ";
      if (!job.WriteLog(text + "\n")) {
        job.WriteFailure();
        return 0;
      }
      Post(text, true);
      Post("\r\n");
      job.model.reset();
      job.networksUnread = true;
      job.errors.fetch_add(1);
    }
  }

  // file-io: Start
  plat::FileContent content = plat::ReadFileContent(job.sourcePath);
  if (!content.data) {
    // A source that is there but cannot be read is no missing one: its name and the reason.
    const std::string text =
        content.Missing() ? stl::CompilerText(stl::kTxtFileNotFound)
                          : " " + plat::PathText(job.sourcePath) + " cannot be read: " + plat::SystemErrorText(content.err) + " ";
    if (!job.WriteLog(text + "\n")) {
      job.WriteFailure();
      return 0;
    }
    Post("\r\n");
    Post(text);
    Post("\r\n");
    job.CloseEverything();
    return 0;
  }
  std::optional<std::string> text = std::move(content.data);
  job.source = stl::NormalizeLineEnds(*text);

  job.running.store(1);
  try {
    job.worker = std::thread([&job] { job.Run(); });
  } catch (const std::system_error&) {
    job.running.store(0);
    Post(stl::CompilerText(job.ladder ? stl::kTxtCouldNotStartLadder : stl::kTxtCouldNotStart));
    Post("\r\n");
    job.CloseEverything();
    return 0;
  }
  return 1;
}

void Wait(JobState& job) {
  std::unique_lock lock(job.doneMutex);
  job.done.wait(lock, [&job] { return job.running.load() == 0; });
}

}  // namespace

int StartStlCompiler(const std::string& projectFolder, const std::string& moduleName) {
  return Start(Stl(), projectFolder, moduleName);
}
int IsStlCompilerRunning() { return Stl().running.load(); }
void WaitForStlCompiler() { Wait(Stl()); }
int GetStlCompilerErrorCount() { return Stl().errors.load(); }

int StartLdrCompiler(const std::string& projectFolder, const std::string& moduleName) {
  return Start(Ldr(), projectFolder, moduleName);
}
int IsLdrCompilerRunning() { return Ldr().running.load(); }
void WaitForLdrCompiler() { Wait(Ldr()); }
int GetLdrCompilerErrorCount() { return Ldr().errors.load(); }

}  // namespace jobs
