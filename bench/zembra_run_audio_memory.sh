#!/usr/bin/env bash
# Peak memory of a long zembra-run --audio run: the sound is streamed to its
# file, so 200,000 frames (55 minutes, a 294 MB WAV file) stay within 32 MB.
#   bench/zembra_run_audio_memory.sh [build-dir] [frames] [limit-KiB]
set -euo pipefail
build=${1:-build}
frames=${2:-200000}
limit=${3:-32768}
run="$build/apps/run/zembra-run"
rom="$build/firmware/ti-994a.ctg"
for file in "$run" "$rom"; do
  [ -e "$file" ] || { echo "build $file first (cmake --build $build)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
peak=$(cd "$work" && /usr/bin/time -f %M "$OLDPWD/$run" --rom "$OLDPWD/$rom" --turbo --frames "$frames" \
       --audio "$work/sound.wav" 2>&1 >/dev/null | tail -n 1)
bytes=$(stat -c %s "$work/sound.wav")
echo "frames $frames  wav $bytes bytes  peak $peak KiB  (limit $limit KiB)"
[ "$peak" -le "$limit" ] || { echo "zembra-run --audio needs more than $limit KiB" >&2; exit 1; }
