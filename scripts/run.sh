#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts ZVK on the sample project, with the
# simulated controller serving on a loopback address as the default link (TCPIP). Both run in a
# private user and network namespace of their own, where the controller's ports (UDP 992, TFTP
# 69) need no root; the display stays reachable. The simulated controller stops when ZVK exits.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [[ "${QT_QPA_PLATFORM:-}" != offscreen* ]] &&
   [[ "${QT_QPA_PLATFORM:-}" != minimal* ]] && [[ "${QT_QPA_PLATFORM:-}" != vnc* ]]; then
  echo "No display: ZVK shows its windows on an X or Wayland display (DISPLAY or WAYLAND_DISPLAY is not set). Run it on a desktop, under a virtual display (xvfb-run -a bash scripts/run.sh) or without windows (QT_QPA_PLATFORM=offscreen bash scripts/run.sh)." >&2
  exit 1
fi
bash scripts/install-deps.sh
. scripts/namespace.sh
. scripts/quiet-build.sh
zvk_check_namespace
# The same build as the test command's, only the programs.
cmake --preset ci >/dev/null
zvk_build out/ci/build.log --preset ci --target programs
bin="$PWD/out/ci/bin"
run="$PWD/out/ci/run"
addr="${ZVK_SIM_ADDRESS:-127.0.0.42}"
echo "Simulated controller on $addr (log: $run/zvksim.log)"
exec bash scripts/sample-session.sh "$bin" "$run" "$addr" "$@"
