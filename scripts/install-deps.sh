#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the sample run need. Quiet and quick when all is there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libgl-dev fonts-dejavu-core
  libqt6svg6 adwaita-icon-theme
  qt6-webengine-dev xvfb
  openbox xdotool x11-utils imagemagick
  zlib1g-dev libminizip-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 socat unzip iproute2 util-linux binutils locales
  tftpd-hpa tftp-hpa
  poppler-utils fonts-liberation2
  libunicorn-dev
  clang libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "There is no sudo here: as root, run" >&2
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "Installing: ${missing[*]} (and what they need; apt shows its progress)"
export DEBIAN_FRONTEND=noninteractive
# apt's own lines show the progress (a first install fetches about 600 MB).
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
