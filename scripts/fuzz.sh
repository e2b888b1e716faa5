#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each on its seed corpus for a
# bounded time: SECONDS (default 20) per target, all targets side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
bash scripts/install-deps.sh
. scripts/quiet-build.sh
cmake --preset fuzz -DZVK_FUZZ_SECONDS="$seconds" >/dev/null
zvk_build out/fuzz/build.log --preset fuzz
# The short form of the suite's: progress, failures named, their output at the end.
ctest --preset fuzz-suite -j "$(nproc)" 2>&1 |
  python3 scripts/suite-progress.py out/fuzz/ctest.log out/fuzz/Testing/Temporary/LastTest.log
