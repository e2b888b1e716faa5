#!/usr/bin/env bash
# The sample run on a built program folder: the simulated controller on ADDRESS and ZVK against
# it, both inside a private user, network and process namespace (the user keeps their own id,
# with the right to bind low ports there); when ZVK ends, the namespace and the simulated
# controller end with it. Where the namespace cannot be made (root without it) both run as they
# are.
#
#   bash scripts/sample-session.sh PROGRAM_FOLDER RUN_FOLDER ADDRESS [ZVK ARGUMENTS]
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 PROGRAM_FOLDER RUN_FOLDER ADDRESS [ZVK ARGUMENTS]" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${ZVK_IN_NAMESPACE:-}" ] &&
   unshare --user --map-user="$(id -u)" --map-group="$(id -g)" --keep-caps --net true 2>/dev/null; then
  export ZVK_IN_NAMESPACE=1
  exec unshare --user --map-user="$(id -u)" --map-group="$(id -g)" --keep-caps --net \
    --pid --fork --kill-child --mount-proc bash -c 'ip link set lo up && exec bash "$0" "$@"' "$here/sample-session.sh" "$@"
fi
bin="$1" run="$2" addr="$3"
shift 3
sim=$(bash "$here/setup-sample.sh" "$bin" "$run" "$addr")
trap 'kill "$sim" 2>/dev/null || true' EXIT
"$bin/zvk" "$@"
