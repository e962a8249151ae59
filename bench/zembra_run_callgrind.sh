#!/usr/bin/env bash
# Host instructions per emulated second of zembra-run --turbo on our own
# workloads, counted by callgrind (repeatable, unlike wall time). Each
# workload runs twice, to its first measured frame and N frames further, and
# the difference is what N frames cost; start-up is the cost of a one-frame
# run of the free firmware.
#   bench/zembra_run_callgrind.sh [build-dir] [frames]
set -euo pipefail
build=${1:-build}
frames=${2:-120}
run="$build/apps/run/zembra-run"
cart="$build/apps/cart/zembra-cart"
firmware="$build/firmware"
programs="$build/bench/programs"
for tool in "$run" "$cart" "$firmware/ti-994a.ctg" "$firmware/demo.ctg" "$programs/four_voices.bin"; do
  [ -e "$tool" ] || { echo "build $tool first (cmake --build $build)" >&2; exit 1; }
done
command -v valgrind >/dev/null || { echo "valgrind is needed (scripts/setup)" >&2; exit 1; }
run=$(realpath "$run")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
head -c 8192 /dev/zero > "$work/grom.bin"
for name in four_voices bitmap_sprites; do
  "$cart" build -o "$work/$name.ctg" --rom ">0000:$programs/$name.bin" --grom ">0000:$work/grom.bin" \
          --ram 8 --title $name >/dev/null
done

# Host instructions of one run of zembra-run to the given frame; with
# PART=main only those of the program's own main (without the dynamic
# loader's work before it).
count() {
  local frames=$1; shift
  local out="$work/callgrind.out"
  (cd "$work" && HOME="$work/home" valgrind --tool=callgrind --callgrind-out-file="$out" \
       "$run" --turbo --frames "$frames" "$@" >/dev/null 2>&1)
  if [ "${PART:-}" = main ]; then
    callgrind_annotate --inclusive=yes "$out" 2>/dev/null | awk '/apps\/run\/main.cpp:main / {gsub(",", "", $1); print $1; exit}'
  else
    callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'
  fi
}

# name, first measured frame, zembra-run options
measure() {
  local name=$1 first=$2; shift 2
  local a b
  a=$(count "$first" "$@")
  b=$(count $((first + frames)) "$@")
  printf '%-16s %6.2f million host instructions per emulated second\n' "$name" \
         "$(echo "($b - $a) * 60 / $frames / 1000000" | bc -l)"
}

console="--rom $(realpath "$firmware/ti-994a.ctg")"
demo="$console --cart $(realpath "$firmware/demo.ctg") --key 80:1"
# The demo's screens show from frame 174; its bitmap is drawn by frame 360.
measure title        60  $console
measure sprites      200 $demo --key 150:5
measure bitmap       400 $demo --key 150:2
measure four_voices  60  --rom "$work/four_voices.ctg" --audio "$work/four_voices.wav"
# Patterns rewritten all frame, while the beam draws them.
measure bitmap_sprites 60 --rom "$work/bitmap_sprites.ctg"
printf '%-16s %6.2f million host instructions (%.2f million of them in main)\n' start-up \
       "$(echo "$(count 1 $console) / 1000000" | bc -l)" "$(echo "$(PART=main count 1 $console) / 1000000" | bc -l)"
