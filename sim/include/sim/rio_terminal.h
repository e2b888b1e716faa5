// The remote-I/O terminal behind the controller: commands after "!49" read and write its
// modules, modes, tables, trace memory and texts. Tests reach a controller's terminal with
// TerminalOfForTesting and change it under its lock; fault knobs make it answer wrongly or not at all.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace sim {

class Controller;

namespace rio {

struct Channel {
  bool forced = false;
  int force = 0;
  bool idleSet = true;
  int idle = 0;
  bool failSet = true;
  int fail = 0;
  int process = 0;
  int diag = 0;
};

struct Module {
  int code = 0, terminalId = 0;
  std::string type = "T", description = "D";
  int inputs = 0, inputWidth = 0, inputKind = 0;
  int outputs = 0, outputWidth = 0, outputKind = 0;
  int iw = -1, ow = -1;
  int paramCount = 0;  // 0 to 63
  std::array<std::uint8_t, 64> params{};
  std::array<int, 4> diag{};
  int revision = 0;
  std::uint32_t serial = 0;
  std::vector<std::array<int, 5>> paramLines;
  std::vector<Channel> in, out;
  // Channel tables sized to the geometry.
  void Fit();
};

struct ParamText {
  std::string text;
  std::vector<std::vector<int>> blocks;  // description blocks, up to 40 bytes each
};

struct Terminal {
  std::mutex mutex;
  std::string menu = "D,M,FO,F,ID,I,P";
  std::array<int, 8> diagnosis{};
  std::vector<std::array<int, 4>> configLines, paramLines;
  std::array<int, 16> info{};
  std::array<int, 8> sysParams{};
  int forceMode = 0, idleMode = 0, failMode = 0;
  int traceMode = 0, traceTrigger = 0;
  std::array<int, 3> traceDefs{};
  std::array<int, 5> time{};
  int traceStatus = 0;
  std::vector<std::array<int, 10>> trace;
  std::map<int, std::string> errorTexts;
  std::map<int, ParamText> paramTexts;
  std::vector<Module> modules;  // slots 0 to n-1

  // Fault knobs.
  int moduleCountReply = -1;       // >= 0: "DM" answers this count
  int traceCountReply = -1;        // >= 0: "TE" answers this count
  int channelDiagPerReply = 0;     // > 0: "DS s.i-" answers at most this many values
  std::set<std::string> silent;    // commands that get no answer
  std::set<std::string> errors;    // commands that get an error reply
  std::map<std::string, std::string> replies;  // commands answered with a fixed text
  std::vector<std::string> writes;  // write commands received, in order
};

// The terminal of a controller (made by its set-up); empty for a controller made before the
// extension was linked.
// The terminal of a controller.
std::shared_ptr<Terminal> TerminalOfForTesting(const Controller& controller);

}  // namespace rio
}  // namespace sim
