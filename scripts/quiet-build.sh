# Sourced by the scripts that build. On a terminal the build keeps one line of progress, cleared
# when it ends (what the compiler says stays); elsewhere (CI, a pipe) its lines go to LOG, and a
# failure shows the last of them and names LOG.
#
#   zvk_build LOG CMAKE_BUILD_ARGUMENTS...
zvk_build() {
  local log="$1" rc=0 width
  shift
  if [ -t 1 ]; then
    width=$(stty size 2>/dev/null </dev/tty | cut -d' ' -f2)
    # A terminal that tells no width (0) gets the usual one.
    [ "${width:-0}" -ge 20 ] 2>/dev/null || width=80
    # ninja's "[done/all] ..." lines, and its word that nothing was to be done, share one line.
    # The build's own status, whatever the caller's errexit and pipefail.
    case $- in *e*) set +e; trap 'set -e; trap - RETURN' RETURN ;; esac
    cmake --build "$@" 2>&1 | awk -v w="$width" '
      /^\[[0-9]+\/[0-9]+\] / { printf "\r\033[K%s", substr($0, 1, w - 1); fflush(); next }
      /^ninja: no work to do\.$/ { next }
      { printf "\r\033[K%s\n", $0; fflush() }
      END { printf "\r\033[K"; fflush() }'
    return "${PIPESTATUS[0]}"
  fi
  mkdir -p "$(dirname "$log")"
  echo "Building (every line: $log)"
  cmake --build "$@" >"$log" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] && return 0
  tail -n 40 "$log"
  echo "The build failed (exit $rc; every line: $log)" >&2
  return "$rc"
}
