#!/usr/bin/env bash
# Installs the Debian packages Corvane needs to build, run and test, when any is missing,
# and the packages named as arguments (what a single script needs besides, such as clang).
# Runs as root, or through sudo.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev libxcb1-dev
  qt6-wayland weston xwayland
  python3-dev pybind11-dev python3-venv
  libgtest-dev googletest
  fonts-dejavu-core
  xvfb xdotool xclip x11-utils openbox wmctrl imagemagick python3-xlib
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 dbus-x11 dbus-daemon dbus-bin orca
  dpkg-dev
  python3-tk python3-matplotlib
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
