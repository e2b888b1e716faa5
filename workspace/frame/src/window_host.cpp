/*
 * Keeps one unowned host pointer; SetHost must run before Host.
 */
#include "wsframe/window_host.h"

namespace ws {

namespace {
WindowHost* g_host = nullptr;
}

WindowHost& Host() { return *g_host; }

void SetHost(WindowHost* host) { g_host = host; }

}  // namespace ws
