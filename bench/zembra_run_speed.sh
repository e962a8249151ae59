#!/usr/bin/env bash
# Emulated seconds per wall second of zembra-run --turbo on three programs of
# our own: an idle loop, bitmap mode with pattern rewrites and 32 moving
# sprites, and four sound channels.
#   bench/zembra_run_speed.sh [build-dir] [frames]
set -euo pipefail
build=${1:-build}
frames=${2:-3600}
run="$build/apps/run/zembra-run"
cart="$build/apps/cart/zembra-cart"
programs="$build/bench/programs"
for tool in "$run" "$cart"; do
  [ -x "$tool" ] || { echo "build $tool first (cmake --build $build)" >&2; exit 1; }
done
run=$(realpath "$run")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 8192 /dev/zero > "$work/grom.bin"
for name in idle bitmap_sprites four_voices; do
  "$cart" build -o "$work/$name.ctg" --rom ">0000:$programs/$name.bin" --grom ">0000:$work/grom.bin" \
          --ram 8 --title "$name" >/dev/null
  printf '%-16s ' "$name"
  (cd "$work" && "$run" --rom "$work/$name.ctg" --frames "$frames" --turbo --audio "$work/$name.wav" --stats)
done
