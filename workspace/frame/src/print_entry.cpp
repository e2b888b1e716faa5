#include "wsframe/print_entry.h"

#include "core/services.h"

namespace ws {

void PrintProject(const char* part) {
  // Without an application there is no printout to run.
  if (const auto& print = core::App().printProject) print(part ? part : "");
}

}  // namespace ws
