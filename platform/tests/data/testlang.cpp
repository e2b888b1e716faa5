// A language resource library for the tests: version 4.0.0, two texts.
#include "plat/resources.h"

extern "C" {

__attribute__((visibility("default"))) const char* ZvkResourceVersion() { return "4.0.0"; }

__attribute__((visibility("default"))) const plat::ZvkResourceString* ZvkResourceStrings(unsigned* count) {
  static const plat::ZvkResourceString table[] = {{100, "Datei"}, {5950, "Fehler %d (Bibliothek)"}};
  *count = 2;
  return table;
}

// A plain export for binding by name.
__attribute__((visibility("default"))) int ZvkTestAdd(int a, int b) { return a + b; }
}
