// A language resource library of Migrel for the tests; its version comes from the build.
#include "plat/resources.h"

extern "C" {

__attribute__((visibility("default"))) const char* ZvkResourceVersion() { return MIGREL_LANG_VERSION; }

__attribute__((visibility("default"))) const plat::ZvkResourceString* ZvkResourceStrings(unsigned* count) {
  static const plat::ZvkResourceString table[] = {{103, "ZVK-XKJ Version 4 nicht gefunden."}};
  *count = 1;
  return table;
}
}
