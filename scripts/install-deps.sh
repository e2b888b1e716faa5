#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the sample run need. Quiet and quick when all is there.
# It starts and enables no system service: the TFTP server that the tests compare with (tftpd-hpa)
# would serve UDP 69 on every address at install and at every boot; the tests start their own.
# A package that was there before keeps the state it had.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libgl-dev fonts-dejavu-core
  libqt6svg6 adwaita-icon-theme
  qt6-webengine-dev xvfb xauth qt6-translations-l10n
  openbox xdotool x11-utils imagemagick
  zlib1g-dev libminizip-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 socat unzip iproute2 util-linux binutils locales
  tftpd-hpa tftp-hpa
  poppler-utils fonts-liberation2
  libunicorn-dev
  clang libclang-rt-14-dev
)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
# Names the packages and the command for an administrator, and ends; $1 says why.
for_an_administrator() {
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "$1: as root, run" >&2
  echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
  case " ${missing[*]} " in
    *" tftpd-hpa "*) echo "or, as root, bash $0, which also keeps the TFTP server of tftpd-hpa from starting and from being enabled" >&2 ;;
  esac
  exit 1
}
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || for_an_administrator "There is no sudo here"
  # Asked before apt-get: a sudo that refuses this user (or has no terminal to ask the password
  # on) would fail every step with its own errors. On a terminal it asks the password here.
  if ! sudo -n true 2>/dev/null; then
    if [ ! -t 0 ] || ! sudo -v; then
      for_an_administrator "sudo does not let $(id -un) install them"
    fi
  fi
  sudo="sudo"
fi
# On a terminal apt shows its progress; elsewhere (a CI log) its lines go to a log of their own,
# whose end is shown when it fails.
apt_log=""
if [ ! -t 1 ]; then
  top=$(cd "$(dirname "$0")/.." && pwd)
  apt_log="$top/out/install-deps.log"
  mkdir -p "$top/out"
  : >"$apt_log"
  echo "Installing: ${missing[*]} (and what they need; apt's lines: $apt_log)"
else
  echo "Installing: ${missing[*]} (and what they need; apt shows its progress)"
fi
run_apt() {
  if [ -z "$apt_log" ]; then
    $sudo apt-get "$@"
    return
  fi
  local rc=0
  $sudo apt-get "$@" >>"$apt_log" 2>&1 </dev/null || rc=$?
  if [ "$rc" -ne 0 ]; then
    tail -n 40 "$apt_log" >&2
    echo "apt-get $1 failed (exit $rc; every line: $apt_log)" >&2
  fi
  return "$rc"
}
export DEBIAN_FRONTEND=noninteractive
# The services of these packages that this install brings: none of them is started or left enabled.
services=()
for p in "${missing[@]}"; do
  case "$p" in tftpd-hpa) services+=("$p") ;; esac
done
# For the time of apt-get, a policy that refuses every start (invoke-rc.d asks it). An
# administrator's own policy stays as it is; what it lets start is stopped afterwards.
policy=/usr/sbin/policy-rc.d
own_policy=""
# After apt-get, also when it failed half-way: each of those services that is now installed is
# disabled (systemd reads the same links for a service with only an init script) and stopped.
quiet_services() {
  [ -z "$own_policy" ] || $sudo rm -f "$policy"
  own_policy=""
  local s
  for s in "${services[@]}"; do
    installed "$s" || continue
    if command -v update-rc.d >/dev/null 2>&1; then
      $sudo update-rc.d "$s" disable >/dev/null 2>&1 || echo "Could not disable the service $s (update-rc.d $s disable)" >&2
    fi
    if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
      $sudo systemctl disable --quiet "$s" >/dev/null 2>&1 || true
    fi
    if command -v invoke-rc.d >/dev/null 2>&1; then
      $sudo invoke-rc.d "$s" stop >/dev/null 2>&1 || true
    fi
  done
}
if [ ${#services[@]} -gt 0 ]; then
  if [ ! -e "$policy" ]; then
    own_policy=1
    printf '#!/bin/sh\n# install-deps.sh of the ZVK suite: no service starts while it installs.\nexit 101\n' |
      $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
  fi
  trap quiet_services EXIT
fi
# A first install fetches about 330 MB.
run_apt update
run_apt install -y --no-install-recommends "${missing[@]}"
if [ ${#services[@]} -gt 0 ]; then
  trap - EXIT
  quiet_services
  echo "Not started and not enabled: ${services[*]} (the tests start their own server)"
fi
