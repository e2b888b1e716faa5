// The statement-list back end: intermediate text in, module object out.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace backend {

// Where the back end's lines go; ZVK hands the posted message-window functions in here
// (bold for error texts, plain for line ends and summaries).
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void Print(std::string_view text, bool bold) = 0;
};

// The fieldbus configuration as its reader left it after loading CR.CFG.
struct FieldbusConfig {
  bool exists = false;      // CR.CFG is in the project folder and readable
  bool loaded = false;      // the last load delivered all 700 bytes
  bool openFailed = false;  // the last load could not open the file
  std::array<std::uint8_t, 700> table{};
};
// Asked once per compile, on the first fieldbus operand.
using FieldbusProvider = std::function<FieldbusConfig(const std::string& projectFolder)>;

struct CompileArgs {
  std::FILE* log = nullptr;        // the compile job's log; may be absent
  std::string controllerType;      // "QXW", "QXW2", ... names the object's extension
  std::string intermediatePath;    // the .INT file written by pass 1
  std::string intermediateText;    // used instead of the file when intermediatePath is empty
  std::string projectFolder;
  std::string sourcePath;          // the .AWL (or .KOP/.FUP) path; the object goes beside it
  std::string moduleFileName;      // named at the start of every message line
  MessageSink* sink = nullptr;
  FieldbusProvider fieldbus;       // may be empty: then no configuration exists
};

struct CompileStats {
  unsigned codeSize = 0;
  std::string objectPath;
};

// Returns the number of errors; 0 means the object file exists.
int CompileIntermediate(const CompileArgs& args, CompileStats* stats = nullptr);

// The ladder back end: the same arguments; the object is "<folder>/<module>.<TYPE>.OBJ" with the
// module name taken from moduleFileName up to its first dot, whatever the source is called.
int CompileLadderIntermediate(const CompileArgs& args, CompileStats* stats = nullptr);
std::string LadderObjectPathFor(const std::string& projectFolder, const std::string& moduleName,
                                const std::string& controllerType);

// "<base>.<TYPE>.OBJ" for a source whose extension is .AWL, .KOP or .FUP (any case); empty otherwise.
std::string ObjectPathFor(const std::string& sourcePath, const std::string& controllerType);

}  // namespace backend
