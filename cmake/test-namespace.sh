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
# Leading NAME=VALUE arguments are the test's environment.
while [ $# -gt 0 ]; do
  case "$1" in
    *=*) export "$1"; shift ;;
    *) break ;;
  esac
done
inside='ip link set lo up && ip addr add 192.0.2.1/32 dev lo && mount -t tmpfs -o mode=1777 zvktest /tmp && exec "$@"'
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
  exec unshare --net --pid --fork --kill-child --mount-proc sh -c "$inside" test-namespace "$@"
fi
if unshare --user --map-root-user --net true 2>/dev/null; then
  exec unshare --user --map-root-user --net --pid --fork --kill-child --mount-proc sh -c "$inside" test-namespace "$@"
fi
exec "$@"
