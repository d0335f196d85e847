#!/usr/bin/env bash
# Configures and builds kavo into build/ (or the folder given as $BUILD_DIR).
# Extra arguments are passed to CMake's configure step. A folder configured
# before keeps its generator.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
generator=(-G Ninja)
[ -f "$build_dir/CMakeCache.txt" ] && generator=()
cmake -S . -B "$build_dir" "${generator[@]}" "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
