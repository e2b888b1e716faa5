#!/usr/bin/env bash
# Installs what is missing, builds everything and starts ZVK on the sample project, with the
# simulated controller serving on a loopback address as the default link (TCPIP). The
# simulated controller stops when ZVK exits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
bin="$PWD/out/dev/bin"
run="$PWD/out/dev/run"
addr="${ZVK_SIM_ADDRESS:-127.0.0.42}"
sim=$(bash scripts/setup-sample.sh "$bin" "$run" "$addr")
trap 'kill "$sim" 2>/dev/null || true' EXIT
echo "Simulated controller on $addr (log: $run/zvksim.log)"
"$bin/zvk" "$@"
