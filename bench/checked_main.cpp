// The main of every benchmark without one of its own.
#include "checked_run.h"

int main(int argc, char** argv) { return bench::RunChecked(argc, argv); }
