/*
 * Turns intermediate code into an object file, for both the ladder and the non-ladder form. The
 * text comes from memory or a file, the output is opened before parsing, and scanner, parser and
 * generator then share one Diag whose error count decides the outcome. Only a run with zero errors
 * keeps its object file and fills in the stats; the return value is that count.
 */
#include <cctype>
#include <cerrno>
#include <cstdio>

#include <new>
#include <sstream>

#include <plat/files.h>
#include <plat/text.h>

#include "backend/backend.h"
#include "backend/codegen.h"
#include "backend/diag.h"
#include "backend/parser.h"

namespace backend {

// Accepts the three source extensions in either case and puts the controller type before OBJ:
// "p/main.awl" with "X1" gives "p/main.X1.OBJ". An empty result means no usable extension,
// including a dot that belongs to a folder, as in "a.b/main".
std::string ObjectPathFor(const std::string& sourcePath, const std::string& controllerType) {
  std::size_t dot = sourcePath.rfind('.');
  std::size_t slash = sourcePath.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = sourcePath.substr(dot);
  // The cast matters because toupper is undefined for negative char values.
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (ext != ".AWL" && ext != ".KOP" && ext != ".FUP") return {};
  return sourcePath.substr(0, dot) + "." + controllerType + ".OBJ";
}

namespace {

int Compile(const CompileArgs& args, CompileStats* stats, bool ladder) {
  Diag diag(args.sink, args.log, args.moduleFileName);
  std::string text = args.intermediateText;
  // A non-empty path takes precedence over the text passed in memory.
  if (!args.intermediatePath.empty()) {
    // file-io: Compile
    plat::FileContent in = plat::ReadFileContent(args.intermediatePath);
    if (!in.data) {
      diag.Error("Cannot open intermediate file.");
      return diag.errors;
    }
    text = std::move(*in.data);
  }

  std::string objPath = ladder ? LadderObjectPathFor(args.projectFolder, args.moduleFileName, args.controllerType)
                              : ObjectPathFor(args.sourcePath, args.controllerType);
  // file-io: Compile
  std::FILE* obj = objPath.empty() ? nullptr : std::fopen(objPath.c_str(), "w+b");
  // An empty path lands here too, but without a reason; the log then receives only the termination
  // line.
  if (!obj) {
    ++diag.errors;
    // The file and the system's reason (a folder in its place, no room, no permission).
    const std::string why = objPath.empty() ? std::string()
                                            : " " + plat::PathText(objPath) + ": " + plat::SystemErrorText(errno);
    if (args.sink) {
      args.sink->Print("Cannot open output file." + why, true);
      args.sink->Print("\r\n", false);
    }
    if (args.log && !why.empty()) std::fprintf(args.log, "Cannot open output file.%s\r\n", why.c_str());
    if (args.log) std::fprintf(args.log, "%s\r\n", "Compilation terminated");
    return diag.errors;
  }

  GenOptions options;
  options.kind = ModuleKindFromFileName(args.moduleFileName);
  options.ownNumber = ModuleNumberFromFileName(args.moduleFileName);
  options.projectFolder = args.projectFolder;
  options.fieldbus = args.fieldbus;
  unsigned codeSize = 0;
  bool written = false;
  try {
    Generator gen(diag, options);
    il::Scanner scanner(std::move(text));
    // The scanner supplies the line, which must be set before Error builds its prefix.
    scanner.onUnknown = [&](int line, char) {
      diag.line = line;
      diag.Error("Unknown operation ");
    };
    ParseHooks hooks;
    hooks.stepProgram = [&] { gen.SetStepProgram(); };
    hooks.unit = [&](NodePtr unit) { gen.CompileSentence(std::move(unit)); };
    if (ladder) {
      gen.SetLadder();
      ParseLadderIntermediate(scanner, diag, hooks);
    } else {
      ParseIntermediate(scanner, diag, hooks);
    }
    if (diag.errors == 0) {
      ModuleObject m = gen.Finish();
      // Finish can report errors of its own, so the count is tested again before anything is
      // written.
      if (diag.errors == 0) {
        std::vector<std::uint8_t> bytes = SerializeObject(m);
        written = std::fwrite(bytes.data(), 1, bytes.size(), obj) == bytes.size();
        if (!written) diag.Error("Cannot write output file. " + plat::PathText(objPath) + ": " + plat::SystemErrorText(errno));
        codeSize = static_cast<unsigned>(m.code.size());
      }
    }
  } catch (const FatalError&) {
    // Fatal already counted its message, so this raises the total a second time.
    ++diag.errors;
    diag.Plain("Compilation terminated by exception\r\n");
  } catch (const il::ScanFatal& e) {
    // A numbered scan failure goes through Fatal for its wording, and the exception it throws is
    // swallowed here. Number 0 has no such text, so what() is printed instead.
    if (e.number() != 0) {
      try {
        diag.Fatal(e.number());
      } catch (const FatalError&) {
      }
      ++diag.errors;
      diag.Plain("Compilation terminated by exception\r\n");
    } else {
      ++diag.errors;
      diag.Plain(std::string("Compilation terminated by exception\r\n") + e.what() + "\r\n");
    }
  } catch (const std::bad_alloc&) {
    ++diag.errors;
    diag.Plain("Compilation terminated by exception\r\n");
  }
  // Buffered bytes may reach the disk only on close, so a full disk can show up here after fwrite
  // succeeded. This must precede the error test below.
  if (std::fclose(obj) != 0 && written) {
    diag.Error("Cannot write output file. " + plat::PathText(objPath) + ": " + plat::SystemErrorText(errno));
  }
  if (diag.errors > 0) {
    // file-io: Compile
    std::remove(objPath.c_str());
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%5u Bytes Machine Code\r\n", codeSize);
    diag.Plain(buf);
    if (stats) {
      stats->codeSize = codeSize;
      stats->objectPath = objPath;
    }
  }
  return diag.errors;
}

}  // namespace

std::string LadderObjectPathFor(const std::string& projectFolder, const std::string& moduleName,
                                const std::string& controllerType) {
  // Cuts at the first dot, so "a.b.awl" yields "a"; a name without a dot is kept whole.
  std::string base = moduleName.substr(0, moduleName.find('.'));
  if (base.empty()) return {};
  // Without this default, an empty folder would turn into "/" and point at the root.
  std::string dir = projectFolder.empty() ? std::string(".") : projectFolder;
  if (dir.back() != '/') dir += '/';
  return dir + base + "." + controllerType + ".OBJ";
}

int CompileIntermediate(const CompileArgs& args, CompileStats* stats) { return Compile(args, stats, false); }

int CompileLadderIntermediate(const CompileArgs& args, CompileStats* stats) { return Compile(args, stats, true); }

}  // namespace backend
