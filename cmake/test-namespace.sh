#!/bin/sh
# Runs one test program in a private network, mount and process namespace of its own (and a user
# namespace for a user who is not root): the loopback is the test's alone, so the controller's
# ports (UDP 992, TFTP 69) bind without root and no two tests meet on an address; /tmp is the
# test's own, so no two tests (nor two checkouts) meet on a temporary file; whatever the test
# leaves running ends with it.
# The documentation address 192.0.2.1 on the loopback makes the resolver see a configured IPv4
# address (AI_ADDRCONFIG), as on a machine with a network; nothing is routed beyond the loopback.
# Where the kernel allows no such namespace the program runs as it is, and the tests that need
# the ports skip with the reason.
#
#   test-namespace.sh [--keep=DIR]... [NAME=VALUE]... PROGRAM [ARGUMENTS]
#
# What lies under /tmp and the test needs stays reachable in its own /tmp: the folders given
# with --keep (the checkout, the build folder), the working folder and the program's folder.
# TMPDIR and XDG_RUNTIME_DIR under /tmp are made afresh there (a login with libpam-tmpdir has
# TMPDIR=/tmp/user/UID). HOME and the XDG_*_HOME folders are the test's own, empty at its start:
# what the test, its toolkit and its window manager keep there (a file dialog's history, a log, a
# shader cache) stays out of the user's home.
nl='
'
# HOME and the XDG_*_HOME folders in the empty folder given.
own_home() {
  mkdir -p -m 700 "$1"
  export HOME="$1" XDG_CONFIG_HOME="$1/.config" XDG_CACHE_HOME="$1/.cache" XDG_DATA_HOME="$1/.local/share" \
    XDG_STATE_HOME="$1/.local/state"
}
# Runs the program with a home of its own in the temporary folder, removed when it has ended.
run_with_own_home() {
  home=$(mktemp -d "${TMPDIR:-/tmp}/zvktest-home.XXXXXX")
  own_home "$home"
  rc=0
  "$@" || rc=$?
  rm -rf "$home"
  exit "$rc"
}
keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --keep=*) keep="$keep$nl${1#--keep=}"; shift ;;
    *=*) export "$1"; shift ;;
    *) break ;;
  esac
done
if [ "${1:-}" = --inside ] || [ "${1:-}" = --inside-net ]; then
  how=$1
  shift
  set -e
  ip link set lo up
  ip addr add 192.0.2.1/32 dev lo
  [ "$how" = --inside ] || run_with_own_home "$@"
  # The folders to keep, as real paths, read before the new /tmp covers them; one under another
  # comes with it.
  here=$(pwd -P)
  prog=$(command -v "$1" || true)
  case "$prog" in /*) keep="$keep$nl$(dirname "$prog")" ;; esac
  kept=""
  IFS=$nl
  for d in $(for k in $keep$nl$here; do [ -d "$k" ] && (cd "$k" && pwd -P); done | sort -u); do
    case "$d" in /tmp/*) ;; *) continue ;; esac
    under=""
    for k in $kept; do case "$d/" in "$k"/*) under=1 ;; esac; done
    [ -n "$under" ] || kept="$kept$nl$d"
  done
  exec 3</tmp
  mount -t tmpfs -o mode=1777 zvktest /tmp
  for d in $kept; do
    mkdir -p "$d"
    # Through the descriptor of the old /tmp, which the path no longer reaches.
    mount --no-canonicalize --bind "/proc/self/fd/3/${d#/tmp/}" "$d"
  done
  unset IFS
  exec 3<&-
  for v in TMPDIR XDG_RUNTIME_DIR; do
    eval "d=\${$v:-}"
    case "$d" in /tmp/*) mkdir -p -m 700 "$d" ;; esac
  done
  own_home /tmp/zvktest-home
  cd "$here"
  exec "$@"
fi
# Each way is probed with the very flags it then runs with. Where no mount namespace can be made
# (a chroot, whose root is no mount point, refuses the private mounts of --mount-proc) the test
# still gets a network and process namespace of its own, without a /tmp of its own; where none at
# all, the test runs as it is. Either way with a home of its own.
full="--net --pid --fork --kill-child --mount-proc"
net="--net --pid --fork --kill-child"
how=""
for way in "root:$full" "user:$full" "root:$net" "user:$net"; do
  case "$way" in
    root:*) [ "$(id -u)" -eq 0 ] || continue; user="" ;;
    user:*) user="--user --map-root-user" ;;
  esac
  flags=${way#*:}
  # shellcheck disable=SC2086
  if unshare $user $flags true 2>/dev/null; then
    [ "$flags" = "$full" ] && how=--inside || how=--inside-net
    break
  fi
done
[ -n "$how" ] || run_with_own_home "$@"
set -- "$how" "$@"
IFS=$nl
for d in $keep; do set -- "--keep=$d" "$@"; done
unset IFS
# shellcheck disable=SC2086
exec unshare $user $flags sh "$0" "$@"
