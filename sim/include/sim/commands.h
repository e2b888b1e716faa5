// The command interpreter's table: a command text is handed to the handler of the longest
// registered prefix that begins it (letters compared without regard to case). Every command
// set registers here; sets that live in their own sub-folder register through an Extension,
// which each controller runs when it is made.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class Controller;
struct Model;

enum class Transport { Serial, Udp };

// What the interpreter answers. The transports turn it into their framing: on the serial line
// the echo, CR LF, the text, CR LF ">" XON (or ":" XON for Input, BEL before an error text);
// over UDP one datagram of the echo, NUL and the text (and ":" for Input).
struct Reply {
  enum class Kind {
    Text,     // normal answer (may be empty)
    Error,    // BEL and the text
    Input,    // text and the ":" prompt: the interpreter waits for input
    Silent,   // no answer at all (the caller times out)
    Raw,      // bytes as they are, no echo and no prompt (binary blocks)
    Executing,  // a long command: over UDP "Executing" now and "ReturnCode: " text after work
  };
  Kind kind = Kind::Text;
  std::string text;
  std::chrono::milliseconds work{0};  // Executing: how long the command runs
  // Runs after the echo went out and before the rest of the answer (a baud change switches
  // between the two).
  std::function<void()> afterEcho;

  static Reply Ok(std::string text = {}) { return {Kind::Text, std::move(text), {}, {}}; }
  static Reply Fail(std::string text) { return {Kind::Error, std::move(text), {}, {}}; }
  static Reply Prompt(std::string text) { return {Kind::Input, std::move(text), {}, {}}; }
  static Reply None() { return {Kind::Silent, {}, {}, {}}; }
  static Reply Bytes(std::string bytes) { return {Kind::Raw, std::move(bytes), {}, {}}; }
  static Reply Long(std::string returnCode, std::chrono::milliseconds work) {
    return {Kind::Executing, std::move(returnCode), work, {}};
  }
};

// One command as the interpreter sees it.
struct Request {
  Controller& controller;
  Model& model;  // held under the command lock for the handler's whole run
  Transport transport;
  std::string_view command;  // whole text, without terminator
  std::string_view args;     // text after the matched prefix
};

using Handler = std::function<Reply(Request&)>;

// A controller locked by its password keeps its files and its loaded project: the handlers of
// commands that would change either are wrapped so that they run only while it is unlocked, and
// otherwise answer this error.
inline constexpr std::string_view kLockedText = "Locked by password";
Handler UnlessLocked(Handler handler);
// The same test for handlers that refuse only some forms of their command.
bool RefusedWhileLocked(const Request& r);

// Safe to register into while the controller serves.
class CommandTable {
 public:
  // A later registration of the same prefix replaces the earlier one.
  void Register(std::string prefix, Handler handler);
  // The handler of the longest matching prefix, empty when none matches; prefixLength receives
  // the length of the match.
  Handler Find(std::string_view command, std::size_t* prefixLength = nullptr) const;
  std::size_t Size() const;

 private:
  struct Entry {
    std::string prefix;
    Handler handler;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// A service beside the command interpreter (a responder on another port, a boot monitor),
// started and stopped with the controller.
class Service {
 public:
  virtual ~Service() = default;
  virtual bool Start(Controller& controller) = 0;
  virtual void Stop() = 0;
};

// Command sets and services of the sub-folders: each defines one Extension object at
// namespace scope; every controller made afterwards runs its Setup. keys are the options
// (Options::extensions, zvksim's --ext) it reads.
struct Extension {
  Extension(const char* name, std::function<void(Controller&)> setup);
  Extension(const char* name, std::vector<std::string> keys, std::function<void(Controller&)> setup);
  const char* name;
  std::vector<std::string> keys;
  std::function<void(Controller&)> setup;
};
const std::vector<const Extension*>& Extensions();
// The option keys of every extension, sorted.
std::vector<std::string> KnownExtensionKeys();

}  // namespace sim
