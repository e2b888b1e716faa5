// The simulated fieldbus behind the "$FC" and "$FN" commands (and the "!0F" commands of the
// online display, sim/fieldbus/tarvobus_commands.cpp): participants with number, type
// code and I/O word counts, in the order the driver reports them, plus fault knobs for tests.
//
// Options (Options::extensions): "fb.participants" as "number:type:ew:aw" decimal quadruples
// joined with "," (default "1:1:1:1"); "fb.driver=0" no fieldbus driver.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class Controller;

struct FieldbusParticipant {
  int number = 0;  // reported as given, also outside 0..99
  int type = 0, ew = 0, aw = 0;
};

struct FieldbusBus {
  std::mutex mutex;
  bool driver = true;
  std::vector<FieldbusParticipant> participants;
  std::size_t next = 0;  // the participant the next "$FN" reports; "$FC" starts again at the first
  // The online display's walk ("!0FC", "!0FN") and the data words of the slaves by (number,
  // index): written by "MAW"/"MA" on outputs; tests set the inputs here.
  std::size_t tarvoNext = 0;
  std::map<std::pair<int, int>, std::uint16_t> inputData, outputData;
  // Fault knobs.
  int countOverride = -1;       // the count "$FC" reports when not negative
  int silentNext = 0;           // so many "$FN" get no reply
  int shortNext = 0;            // so many "$FN" replies lack their last word
};

// The bus of a started controller; nullptr before the extension registered it.
std::shared_ptr<FieldbusBus> FieldbusBusOf(const Controller& controller);

}  // namespace sim
