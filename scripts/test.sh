#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite. Every test runs in
# a private user, network and process namespace of its own (cmake/test-namespace.sh): no root is
# needed for the controller's ports, and no two tests meet on an address.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
. scripts/namespace.sh
. scripts/quiet-build.sh
zvk_check_namespace
zvk_note_test_namespace
cmake --preset ci >/dev/null
zvk_build out/ci/build.log --preset ci
# A short progress form; the failures' output comes at the end, every line in the logs.
ctest --preset suite -j "$(nproc)" 2>&1 |
  python3 scripts/suite-progress.py out/ci/ctest.log out/ci/Testing/Temporary/LastTest.log
