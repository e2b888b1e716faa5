// The library's plain exports over the one engine of the process, made at load and ended at
// unload.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine.h"
#include "search/nesklar.h"

namespace {
nesklar::Engine* g_engine = nullptr;
// Plain bytes: the load runs before the library's own static objects are made.
char g_error[256];

__attribute__((constructor)) void LoadLibrary() {
  g_engine = new nesklar::Engine(nesklar::Config{}, nesklar::FindOwnIdentity());
  std::string error;
  if (!g_engine->Start(&error)) {
    std::snprintf(g_error, sizeof g_error, "%s", error.c_str());
    std::fprintf(stderr, "Nesklar: %s\n", g_error);
  }
}

__attribute__((destructor)) void UnloadLibrary() {
  delete g_engine;
  g_engine = nullptr;
}
}  // namespace

NESKLAR_API const std::uint16_t usNesklarVersion = nesklar::kVersion;

NESKLAR_API void SearchStart() { g_engine->SearchStart(); }
NESKLAR_API void SearchStop() { g_engine->SearchStop(); }
NESKLAR_API void SearchClear() { g_engine->SearchClear(); }
NESKLAR_API std::uint16_t SearchInfoCopy(void* dest, std::uint16_t max, std::uint16_t* changed) {
  return g_engine->InfoCopy(dest, max, changed);
}
NESKLAR_API const char* SearchErrorForTesting() { return g_error; }
