#!/usr/bin/env bash
# Sets up the sample run on a built program folder and starts the simulated controller:
#
#   bash scripts/setup-sample.sh PROGRAM_FOLDER RUN_FOLDER ADDRESS
#
# RUN_FOLDER gets the projects folder with a working copy of the sample Demo and the drives of
# the simulated controller; the program settings (PROGRAM_FOLDER/ZVK.INI) get that projects
# folder, the sample as the project of the last exit and the link to the simulated controller,
# which serves on ADDRESS (a loopback address). Prints the simulated controller's process id
# once it serves; its output goes to RUN_FOLDER/zvksim.log. scripts/run.sh and the test of the
# sample run both set up through this script.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 PROGRAM_FOLDER RUN_FOLDER ADDRESS" >&2
  exit 2
fi
bin="$1" run="$2" addr="$3"
repo="$(cd "$(dirname "$0")/.." && pwd)"
case "$addr" in 127.*) ;; *) echo "ZVK_SIM_ADDRESS must be a loopback address (127.x.x.x)" >&2; exit 2 ;; esac
mkdir -p "$run/projects" "$run/drives"
# A working copy of the sample: the one in the repository stays as shipped.
[ -d "$run/projects/Demo" ] || cp -r "$repo/samples/Demo" "$run/projects/Demo"

# The program settings: the projects folder, the sample as the project of the last exit, and
# the link to the simulated controller.
python3 - "$bin/ZVK.INI" "$run/projects" "$addr" <<'PY'
import configparser, os, sys
path, projects, addr = sys.argv[1:4]
# The settings are ANSI text and hold paths in the file system's bytes: every byte is kept as it
# is (Latin-1 maps each to one character), and the projects folder goes in as its own bytes.
projects = os.fsencode(projects).decode("latin-1")
ini = configparser.ConfigParser(interpolation=None, strict=False)
ini.optionxform = str
ini.read(path, encoding="latin-1")
for s in ("PREFERENCES", "Recent File List"):
    if not ini.has_section(s):
        ini.add_section(s)
p = ini["PREFERENCES"]
p["PROJECT_DIR"] = projects
p["PROJECT_CUR"] = "Demo"
p["CI_METHOD"] = "1"
p["IP_CI_ADDRESS"] = addr
ini["Recent File List"]["File1"] = projects + "/Demo"
with open(path, "w", encoding="latin-1", newline="") as f:
    ini.write(f, space_around_delimiters=False)
PY

# The simulated controller starts as delivered (its kernel on its drive) and runs the sample.
"$bin/zvksim" --udp "$addr" --drives "$run/drives" --project Demo >"$run/zvksim.log" 2>&1 </dev/null &
sim=$!
for _ in $(seq 50); do
  grep -q READY "$run/zvksim.log" 2>/dev/null && break
  kill -0 "$sim" 2>/dev/null || { cat "$run/zvksim.log" >&2; exit 1; }
  sleep 0.1
done
if ! grep -q READY "$run/zvksim.log" 2>/dev/null; then
  kill "$sim" 2>/dev/null || true
  echo "The simulated controller did not start (log: $run/zvksim.log)" >&2
  exit 1
fi
echo "$sim"
