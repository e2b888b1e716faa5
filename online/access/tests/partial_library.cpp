// A library that stops after the third export, as a broken installation would.
#include "access/kobalink.h"

KOBALINK_API unsigned ZVK4CIWindowMsg() { return 0xC123; }
KOBALINK_API int Connect(plat::HWND, const char*) { return 0; }
KOBALINK_API int Disconnect() { return 0; }
