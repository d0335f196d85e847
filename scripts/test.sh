#!/usr/bin/env bash
# Installs what is missing, builds kavo and runs the whole test suite.
# Arguments go to CMake's configure step; those after `--` go to ctest, e.g.
#   scripts/test.sh -DKAVO_WERROR=ON -- -R Chip
set -euo pipefail
cd "$(dirname "$0")/.."
cmake_args=()
ctest_args=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then
    shift
    ctest_args=("$@")
    break
  fi
  cmake_args+=("$1")
  shift
done
scripts/install-deps.sh
scripts/build.sh "${cmake_args[@]}"
build_dir=${BUILD_DIR:-build}
run_ctest=(ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" "${ctest_args[@]}")
# Window tests need a display; give them a virtual one when there is none.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "${run_ctest[@]}"
else
  "${run_ctest[@]}"
fi
