#!/usr/bin/env bash
# Installs the Debian packages that building and testing kavo need, only
# those that are missing. Safe to run again.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config
  libsdl2-dev libpng-dev
  googletest libgtest-dev
  xvfb xauth
  giflib-tools libgif-dev imagemagick netpbm libtiff-tools libtiff-dev xloadimage python3-pil
)
if [ "${1:-}" = "--run" ]; then
  packages=(cmake g++ ninja-build pkg-config libsdl2-dev libpng-dev googletest libgtest-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
