# Sourced by the scripts that build. On a terminal the build shows its own line of progress;
# elsewhere (CI, a pipe) its lines go to LOG, and a failure shows the last of them and names LOG.
#
#   zvk_build LOG CMAKE_BUILD_ARGUMENTS...
zvk_build() {
  local log="$1" rc=0
  shift
  if [ -t 1 ]; then
    cmake --build "$@"
    return
  fi
  mkdir -p "$(dirname "$log")"
  echo "Building (every line: $log)"
  cmake --build "$@" >"$log" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] && return 0
  tail -n 40 "$log"
  echo "The build failed (exit $rc; every line: $log)" >&2
  return "$rc"
}
