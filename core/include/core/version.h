#pragma once

namespace core {

// The suite's product version, as the build sets it.
const char* ProductVersion();

}  // namespace core
