#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the program on the sample project.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
bin=out/dev/bin
if [ -x "$bin/zvk" ]; then
  exec "$bin/zvk" "$@"
fi
echo "Built into $bin:"; ls "$bin"
