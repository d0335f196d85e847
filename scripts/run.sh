#!/usr/bin/env bash
# Installs what is missing, builds kavo, makes the sample pictures when they
# are missing, and opens kavo's file menu on them: in a window when a display
# is available, otherwise headless with a picture of the screen.
# Arguments are passed to kavo after the sample folder (e.g. /a).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --run
scripts/build.sh
build_dir=${BUILD_DIR:-build}
samples="$build_dir/samples"
if [ ! -f "$samples/GRADIENT.GIF" ]; then
  mkdir -p "$samples"
  "$build_dir/tools/samples/kavo_samples" "$samples"
fi
kavo="$(cd "$build_dir" && pwd)/programs/kavo"
cd "$samples"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$kavo" "$@"
else
  shot="$PWD/menu.png"
  "$kavo" --headless --keys "{snap $shot}{Esc}" "$@"
  echo "No display: ran kavo headless on the samples in $PWD; the menu screen is in $shot"
fi
