// Writes the sample project through the project model's own functions: the project folder
// with Project.ZQ4, the allocation list C.BEL, a few statement-list programs, and the driver
// and IO configuration of the sample runtime folder.
//   zvk-mksample PROJECTS_FOLDER [NAME]
#include <cstdio>
#include <string>
#include <vector>

#include "core/module_commands.h"
#include "core/project.h"
#include "core/projects.h"
#include "core/services.h"
#include "editors/alloclist.h"
#include "editors/operand.h"
#include "editors/project_glue.h"
#include "editors/stl_document.h"
#include "plat/files.h"

namespace {

// Answers the module dialogs with the module to make next.
struct Answers : core::ModuleDialogs {
  // main fills this before each NewProgram call, and AskNewModule hands it back, so one Answers
  // object serves the whole loop.
  core::ModuleChoice next;
  // Each module is made as statement list, which matches the display text that main converts and
  // writes as its source.
  bool AskLanguage(int& l) override {
    l = core::kLangStl;
    return true;
  }
  bool AskNewModule(const std::string&, int, const std::string&, core::ModuleChoice& c) override {
    c = next;
    return true;
  }
  bool ShowProperties(const core::ModuleEntry&, const core::ModuleInfo&, const std::string*,
                      core::ModuleChoice&) override {
    return false;
  }
};

// The field order must match the initialisers in kPrograms: kind, number, version, so {kKindCmp,
// 5, 1} is number 5, version 1.
struct Program {
  int kind, number, version;
  const char* comment;
  const char* display;
};

// The first program names its operands by symbols from kSymbols, such as StartBtn, and the others
// use plain operands such as I1.2. A symbol renamed in one table has to be renamed in the other.
const Program kPrograms[] = {
    {core::kKindProgram, 0, 0, "Main program",
     "STEP Start\r\n"
     "IF StartBtn\r\n"
     "AND N StopBtn\r\n"
     "THEN SET MotorOn\r\n"
     "STEP Run\r\n"
     "IF StopBtn\r\n"
     "THEN RESET MotorOn\r\n"
     "JMP TO Start\r\n"},
    {core::kKindProgram, 1, 0, "Pumps",
     "IF I1.2\r\n"
     "THEN SET O1.2\r\n"
     "OTHRW RESET O1.2\r\n"},
    {core::kKindCmp, 5, 1, "Valve block",
     "IF F0.1\r\n"
     "THEN SET O1.3\r\n"},
};

struct Symbol {
  const char* operand;
  const char* symbol;
  const char* comment;
};
// The controller's configuration, from the sample runtime folder RUNTIME.QXW2: the TCP/IP
// driver, so that the controller stays reachable over Ethernet, and its IO modules.
const char* const kDriverSection = "QXW2_DRV";
const char* const kDrivers[][2] = {{"DRV_0", "TCPIP"}};
const char* const kDriverOptionSection = "QXW2_DRV_TCPIP";
const char* const kDriverOptions[][2] = {{"IP", "192.168.1.10"}, {"MASK", "255.255.255.0"}, {"GATEWAY", "0.0.0.0"}};
const char* const kIoSection = "QXW2_IO";
const char* const kIoModules[][2] = {
    {"IO_0", "DI32.IOD,0,0,0"}, {"IO_1", "DO32.IOD,0,0,0"}, {"IO_2", "DIO1616.IOD,0,2,2"}};

// Operands are written in English notation because main converts them with kEnglish; one that the
// conversion refuses ends the run with code 1.
const Symbol kSymbols[] = {
    {"I1.0", "StartBtn", "Start push button"},
    {"I1.1", "StopBtn", "Stop push button"},
    {"O1.0", "MotorOn", "Motor contactor"},
    {"O1.2", "Pump", "Pump contactor"},
};

}  // namespace

// Returns 2 when the folder argument is missing, 1 as soon as a checked step fails, and 0 once the
// project path is printed.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zvk-mksample PROJECTS_FOLDER [NAME]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string name = argc > 2 ? argv[2] : "Demo";
  // Must come before ProjectExists, CreateProject and Open, which are given only a name and no
  // folder.
  core::SetProjectsDir(folder);
  core::App().newAllocList = [] { return editors::NewProjectAllocList(); };
  // An existing project of that name is left as it is; the run stops before anything is written.
  if (core::ProjectExists(name)) {
    std::fprintf(stderr, "zvk-mksample: %s exists already\n", name.c_str());
    return 1;
  }
  if (!core::CreateProject(name, "QXW2", "Sample conveyor")) return 1;
  core::CProject& p = core::GetProject();
  if (!p.Open(name)) return 1;

  // The same list is filled here and later passed to the text conversion, so the symbols must be
  // in it before the program loop starts.
  editors::CAllocList* list = editors::GetAllocList(&p);
  if (!list) return 1;
  for (const Symbol& s : kSymbols) {
    std::string internal;
    if (!editors::OperandToInternal(s.operand, internal, editors::kEnglish)) return 1;
    list->Add(editors::MakeAllocEntry(internal, s.symbol, s.comment, editors::kEnglish));
  }
  if (!list->Save()) return 1;

  Answers answers;
  for (const Program& prog : kPrograms) {
    answers.next = core::ModuleChoice{prog.kind, prog.number, prog.version, prog.comment, nullptr};
    core::ModuleEntry* m = core::NewProgram(prog.kind, answers);
    if (!m) return 1;
    editors::StlOptions opt;
    opt.allocList = list;
    opt.findModule = editors::ModuleFinderFor(&p);
    // Turns the display form into the text that is stored, with the allocation list and the module
    // finder at hand to resolve names.
    const std::string text = editors::StlDisplayToText(prog.display, opt);
    // file-io: main
    if (!plat::WriteFileAtomic(p.GetModuleSourcePath(*m), text)) return 1;
  }
  // The driver and IO entries go through the open project, so they are written before Close.
  for (const auto& [key, value] : kDrivers) p.WriteString(kDriverSection, key, value);
  for (const auto& [key, value] : kDriverOptions) p.WriteString(kDriverOptionSection, key, value);
  for (const auto& [key, value] : kIoModules) p.WriteString(kIoSection, key, value);
  p.Close();
  std::printf("%s/%s\n", folder.c_str(), name.c_str());
  return 0;
}
