# Sourced by run.sh and test.sh. The controller's ports (UDP 992, TFTP 69) are below 1024: the
# sample run and the tests serve them in a private user and network namespace, which needs no
# root. Says in one line why when this machine gives no such namespace and this user no root.
zvk_check_namespace() {
  local why max clone advice
  if why=$(unshare --user --map-root-user --net true 2>&1); then return 0; fi
  [ "$(id -u)" -eq 0 ] && return 0
  why=${why#unshare: }
  max=$(cat /proc/sys/user/max_user_namespaces 2>/dev/null) || max=""
  clone=$(cat /proc/sys/kernel/unprivileged_userns_clone 2>/dev/null) || clone=1
  case "$max" in '' | *[!0-9]*) max=0 ;; esac
  if [ "$max" -gt 0 ] && [ "$clone" != 0 ]; then
    # The settings allow it: the kernel refuses a user namespace to a process in a chroot (and a
    # container may forbid it).
    advice="This machine allows them (user.max_user_namespaces=$max), but the kernel refuses one inside a chroot (or a container that forbids it): run outside it, or as root."
  else
    advice="Allow unprivileged user namespaces (sysctl user.max_user_namespaces=15000, and kernel.unprivileged_userns_clone=1 where the kernel has it) or run as root."
  fi
  echo "No private network namespace for user $(id -un) (unshare: ${why:-refused}): the controller's ports UDP 992 and TFTP 69 need one or root. $advice" >&2
  return 1
}
# Sourced by test.sh. Says in one line when the tests get no /tmp of their own here (in a chroot
# the private mounts of the tests' launcher, cmake/test-namespace.sh, are refused): they then run
# in a network and process namespace of their own all the same.
zvk_note_test_namespace() {
  local user="" why
  [ "$(id -u)" -eq 0 ] || user="--user --map-root-user"
  # shellcheck disable=SC2086
  why=$(unshare $user --net --pid --fork --kill-child --mount-proc true 2>&1) && return 0
  # shellcheck disable=SC2086
  unshare $user --net --pid --fork --kill-child true 2>/dev/null || return 0
  echo "The tests get no /tmp of their own here (unshare: ${why#unshare: }); each runs in a network and process namespace of its own all the same."
}
