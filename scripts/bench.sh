#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks and runs those that compare
# kavo with a peer, then prints one table of their figures: GIF decode and
# encode beside giflib, planar put_line beside the 256-colour path, start-up
# beside /bin/true and the DOS listing of 8000 long names beside the host's.
# Every figure is the median (and best) of interleaved runs; "speed" is the
# peer's median over kavo's, so above 1 kavo is faster; "checked" says the two
# sides' results were compared and agreed. Pictures are made once with
# ImageMagick in $BUILD_DIR/bench-pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build} scripts/build.sh -DKAVO_BENCH=ON
build_dir=$(cd "${BUILD_DIR:-build}" && pwd)
bench="$build_dir/bench"
pictures="$build_dir/bench-pictures"
mkdir -p "$pictures"
im=$(command -v convert-im6.q16 || command -v convert)

make_gif() {  # name, ImageMagick arguments before the output
  local out="$pictures/$1"; shift
  [ -f "$out" ] || "$im" "$@" "$out"
}
make_gif photo-1024x768.gif -seed 3 -size 1024x768 plasma:fractal -blur 0x1 +dither -colors 256
make_gif interlaced-1024x768.gif -seed 3 -size 1024x768 plasma:fractal -blur 0x1 +dither -colors 256 -interlace GIF
make_gif photo-4000x3000.gif -seed 7 -size 4000x3000 plasma:fractal -blur 0x2 +dither -colors 256
make_gif dithered-1024x768.gif -seed 5 -size 1024x768 plasma:fractal -blur 0x1 -dither FloydSteinberg -colors 256
make_gif flat-1024x768.gif -size 1024x768 xc:white -fill red -draw "rectangle 100,100 600,500" \
  -fill blue -draw "circle 700,400 900,600" -colors 256

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
run() {  # a benchmark and its arguments; its table rows are kept, the rest shown
  echo "== $(basename "$1") ${*:2}" >&2
  "$@" | tee /dev/stderr | grep '^TABLE|' >> "$rows" || echo "   (no figures: $(basename "$1") failed)" >&2
}
for p in photo-1024x768 interlaced-1024x768 photo-4000x3000 flat-1024x768; do
  run "$bench/gif_decode_bench" "$pictures/$p.gif"
done
run "$bench/gif_encode_bench" 7 "$pictures/dithered-1024x768.gif"
[ -x "$bench/put_line_bench" ] && run "$bench/put_line_bench"
run "$bench/startup_bench" "$build_dir/programs/kavo"
run "$bench/dos_listing_bench" 8000

echo
printf '%-58s %-20s %19s %19s %6s %7s\n' "" "peer" "kavo ms med/best" "peer ms med/best" "speed" "checked"
while IFS='|' read -r _ what peer ours ours_best theirs theirs_best speed checked; do
  printf '%-58s %-20s %9s/%-9s %9s/%-9s %6s %7s\n' "$what" "$peer" "$ours" "$ours_best" "$theirs" "$theirs_best" \
    "$speed" "$checked"
done < "$rows"
