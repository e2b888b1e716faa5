// The simulated AS-Interface masters behind the "!7" commands: up to four master modules, each
// with its bus of slaves at addresses 0..31 (IO code, ID code, inputs, outputs), the HARD
// setting, the program mode and the master's flag byte, plus fault knobs for tests.
//
// Options (Options::extensions): "asi.modules" the module numbers fitted (default "1");
// "asi.slaves<n>" the slaves of module n as "address:io:id" hexadecimal triples joined with
// "," (module 1 defaults to "1:7:1"); "asi.driver=0" no AS-Interface driver; "asi.hard" the
// HARD setting at power-on (default "1").
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class Controller;

struct AsiSlave {
  bool present = false;
  std::uint8_t io = 0, id = 0;
  std::uint8_t inputs = 0;   // bits 0..3 as the slave reports them
  std::uint8_t outputs = 0;  // bits 0..3 as last set through "!7MA="
};

struct AsiModule {
  bool fitted = false;
  std::array<AsiSlave, 32> slaves{};
};

struct AsiBus {
  std::mutex mutex;  // handlers and tests both hold it
  bool driver = true;
  std::array<AsiModule, 4> modules{};
  int selected = 0;  // 1..4 after "!7MMA=", 0 before
  char hard = '1';
  bool programMode = false;
  std::uint8_t flags = 0;  // the master's flag byte: 0x40 power failure, 0x80 busy
  int busyReads = 0;       // the next n "!7DOUF" report busy (0x80)
  int slowLists = 0;       // the next n "!7DLES" get no answer at all
  std::vector<std::string> addressChanges;  // "ss,tt" of each "!7MSA=" carried out
};

// The bus of a controller made after this extension registered; null for any other.
// The bus of a controller.
std::shared_ptr<AsiBus> AsiBusOfForTesting(const Controller& controller);

}  // namespace sim
