#!/usr/bin/env bash
# Installs what is missing, builds kavo and runs it on the bundled sample
# pictures: in a window when a display is available, otherwise headless
# with a snapshot of the screen.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --run
scripts/build.sh
build_dir=${BUILD_DIR:-build}
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build_dir/pcdemo" "$@"
else
  shot="$build_dir/demo.png"
  "$build_dir/pcdemo" --headless --snapshot "$shot" "$@"
  echo "No display: ran headless; the screen is in $shot"
fi
