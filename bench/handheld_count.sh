#!/usr/bin/env bash
# What our workloads cost on the handheld's processor: MIPS instructions and
# cache misses (a model of its 16 KiB instruction and data caches) per
# emulated second of the mipsel zembra-run, with sound on, counted by
# mips-count under qemu-mipsel (repeatable, like callgrind). Each workload
# runs to frame FIRST and to FIRST + 600; the difference is ten emulated
# seconds. The share of the default 200 MHz clock is the estimate
#   MHz = instructions x 1.3..1.5 + misses x 40..60 + writebacks x 20..30.
#
#   bench/handheld_count.sh [handheld-build] [desktop-build] [sysroot]
#
# handheld-build is the whole program cross-built by scripts/test-handheld
# (build-handheld-program), desktop-build the desktop build that assembled
# our programs (build), sysroot the target's libraries
# (build-handheld/sysroot). mips-count is taken from MIPS_COUNT, else from
# the PATH. WORKLOADS, a pattern, picks the workloads by name.
set -euo pipefail
handheld=${1:-build-handheld-program}
desktop=${2:-build}
sysroot=${3:-build-handheld/sysroot}
frames=600
mips_count=${MIPS_COUNT:-$(command -v mips-count || true)}
[ -n "$mips_count" ] || { echo "mips-count is needed: set MIPS_COUNT or put it on the PATH" >&2; exit 1; }
run="$handheld/apps/run/zembra-run"
cart="$desktop/apps/cart/zembra-cart"
firmware="$desktop/firmware"
programs="$desktop/bench/programs"
for file in "$run" "$cart" "$firmware/ti-994a.ctg" "$programs/blanked.bin" "$sysroot/usr/lib/mipsel-linux-gnu"; do
  [ -e "$file" ] || { echo "$file is missing: run scripts/test-handheld and build $desktop first" >&2; exit 1; }
done
run=$(realpath "$run")
data=$(realpath "$desktop/data")
sysroot=$(realpath "$sysroot")
export MIPS_LIBRARY_PATH=$sysroot/usr/lib/mipsel-linux-gnu:$sysroot/lib/mipsel-linux-gnu:$sysroot/usr/lib/mipsel-linux-gnu/pulseaudio
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

# Each program of ours is a console ROM with scratchpad RAM and an empty
# GROM; the bank-switching game's cartridge has four 8 KiB banks at >6000,
# each of its own byte.
head -c 8192 /dev/zero > "$work/grom.bin"
banks=
for n in 0 1 2 3; do
  head -c 8192 /dev/zero | tr '\0' "\\$(printf '%03o' $((n * 17 + 5)))" > "$work/bank$n.bin"
  banks+=${banks:+,}$work/bank$n.bin
done
"$cart" build -o "$work/banks_cart.ctg" --rom ">6000:$banks" --title "four banks" >/dev/null
image() {
  local name=$1; shift
  "$cart" build -o "$work/$name.ctg" --rom ">0000:$programs/$name.bin" --grom ">0000:$work/grom.bin" --ram 8 \
          --title "$name" "$@" >/dev/null
  echo "--rom $work/$name.ctg"
}

# "insns ... icache ... miss N  dcache ... miss N writebacks N" of one run.
count() {
  local frames=$1; shift
  # No standard input: a run that read the terminal's would lose its lines.
  (cd "$work" && HOME="$work/home" "$mips_count" --cache -- "$run" --data "$data" --turbo --frames "$frames" \
       --audio "$work/sound.wav" "$@" 2>&1 >/dev/null </dev/null) |
    awk '/^insns/ {i = $2} /^icache/ {im = $5; dm = $10; wb = $12} END {print i, im + dm, wb}'
}

printf '| %-28s | %12s | %12s | %-14s |\n' "workload (ours)" "MIPS insns/s" "misses/s" "share of 200 MHz"
printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..30})" "$(printf -- '-%.0s' {1..14})" \
       "$(printf -- '-%.0s' {1..14})" "$(printf -- '-%.0s' {1..18})"
# name, first measured frame, zembra-run options
measure() {
  local name=$1 first=$2; shift 2
  local a b
  [[ $name =~ ${WORKLOADS:-.} ]] || return 0
  read -r -a a <<< "$(count "$first" "$@")"
  read -r -a b <<< "$(count $((first + frames)) "$@")"
  awk -v name="$name" -v seconds=$((frames / 60)) -v i0="${a[0]}" -v m0="${a[1]}" -v w0="${a[2]}" \
      -v i1="${b[0]}" -v m1="${b[1]}" -v w1="${b[2]}" 'BEGIN {
    i = (i1 - i0) / seconds; m = (m1 - m0) / seconds; w = (w1 - w0) / seconds
    low = (i * 1.3 + m * 40 + w * 20) / 1e6 / 200 * 100
    high = (i * 1.5 + m * 60 + w * 30) / 1e6 / 200 * 100
    printf "| %-28s | %10.1f M | %10.2f M | %-16s |\n", name, i / 1e6, m / 1e6, sprintf("%.0f-%.0f%%", low, high)
  }'
}

measure "title (free console)"        120 --rom "$(realpath "$firmware/ti-994a.ctg")"
# shellcheck disable=SC2046
{
measure "BASIC-like PRINT loop"       120 $(image basic_like)
measure "bank switching, 3,000/s"     120 $(image banks) --cart "$work/banks_cart.ctg"
measure "table bases, 25 a frame"     120 $(image table_bases)
measure "whole name table a frame"    120 $(image name_table)
measure "bitmap redrawn every frame"  120 $(image bitmap_flip)
measure "32 sprites moving"           120 $(image sprites)
measure "speech and four voices"      120 $(image speech_voices)
measure "blanked screen"              120 $(image blanked)
}
