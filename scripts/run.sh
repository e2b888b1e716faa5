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
case "$addr" in 127.*) ;; *) echo "ZVK_SIM_ADDRESS must be a loopback address (127.x.x.x)" >&2; exit 2 ;; esac
mkdir -p "$run/projects" "$run/drives"
# A working copy of the sample: the one in the repository stays as shipped.
[ -d "$run/projects/Demo" ] || cp -r samples/Demo "$run/projects/Demo"

# The program settings: the projects folder, the sample as the project of the last exit, and
# the link to the simulated controller.
python3 - "$bin/ZVK.INI" "$run/projects" "$addr" <<'PY'
import configparser, sys
path, projects, addr = sys.argv[1:4]
ini = configparser.ConfigParser(interpolation=None, strict=False)
ini.optionxform = str
ini.read(path)
for s in ("PREFERENCES", "Recent File List"):
    if not ini.has_section(s):
        ini.add_section(s)
p = ini["PREFERENCES"]
p["PROJECT_DIR"] = projects
p["PROJECT_CUR"] = "Demo"
p["CI_METHOD"] = "1"
p["IP_CI_ADDRESS"] = addr
ini["Recent File List"]["File1"] = projects + "/Demo"
with open(path, "w") as f:
    ini.write(f, space_around_delimiters=False)
PY

"$bin/zvksim" --udp "$addr" --drives "$run/drives" --project Demo >"$run/zvksim.log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q READY "$run/zvksim.log" 2>/dev/null && break
  kill -0 "$sim" 2>/dev/null || { cat "$run/zvksim.log" >&2; exit 1; }
  sleep 0.1
done
echo "Simulated controller on $addr (log: $run/zvksim.log)"
"$bin/zvk" "$@"
