#!/usr/bin/env bash
# Wall time and peak memory of compiling each of our translation units on its
# own, slowest first. A unit should stay cheap to compile on a 2-core CI
# machine: the limits are 20 s and 1024 MiB a unit. Units are compiled one at
# a time so their times do not disturb each other (ZEMBRA_COST_JOBS=N runs N
# at once); the objects go to a temporary folder, the build tree is untouched.
#   bench/build_cost.sh [build-dir] [N]
set -euo pipefail
build=$(realpath -m "${1:-build-cost}")
top=${2:-10}
jobs=${ZEMBRA_COST_JOBS:-1}
repo=$(realpath "$(dirname "$0")/..")
which python3 >/dev/null || { echo "python3 is needed to read compile_commands.json" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time)" >&2; exit 1; }
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# Generated headers and assembled programs must exist before a unit compiles.
cmake --build "$build" -j"$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$repo" "$build/compile_commands.json" "$work" "$top" "$jobs" <<'EOF'
import concurrent.futures, json, os, shlex, subprocess, sys

repo, commands, work, top, jobs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
LIMIT_S, LIMIT_MIB = 20, 1024

def arguments(entry, out):
    """The entry's compiler command with its object (and any depfile) sent to out."""
    args = entry.get("arguments") or shlex.split(entry["command"])
    result, i = [], 0
    while i < len(args):
        arg = args[i]
        if arg in ("-o", "-MF"):
            result += [arg, out + (".d" if arg == "-MF" else ".o")]
            i += 2
            continue
        result.append(arg)
        i += 1
    return result

def seconds(clock):
    """h:mm:ss or m:ss.ss as printed by time -v."""
    total = 0.0
    for part in clock.split(":"):
        total = total * 60 + float(part)
    return total

def measure(index, entry):
    out = os.path.join(work, str(index))
    report = out + ".time"
    run = subprocess.run(["/usr/bin/time", "-v", "-o", report] + arguments(entry, out),
                         cwd=entry["directory"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.exit(f"compiling {entry['file']} failed:\n{run.stderr}")
    wall = kib = 0
    for line in open(report):
        name, _, value = line.strip().rpartition(": ")
        if name == "Elapsed (wall clock) time (h:mm:ss or m:ss)":
            wall = seconds(value)
        elif name == "Maximum resident set size (kbytes)":
            kib = int(value)
    return wall, kib / 1024

units = []
for entry in json.load(open(commands)):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), repo)
    if path.split("/")[0] in ("src", "apps", "bench", "tests"):
        units.append((path, entry))
if not units:
    sys.exit(f"no units under src/, apps/, bench/ or tests/ in {commands}")

with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    costs = list(pool.map(lambda unit: measure(*unit), enumerate(e for _, e in units)))
rows = sorted(((wall, mib, path) for (path, _), (wall, mib) in zip(units, costs)), reverse=True)

print(f"{'seconds':>8} {'peak MiB':>9}  unit")
for wall, mib, path in rows[:top]:
    group = "  (test)" if path.startswith("tests/") else ""
    print(f"{wall:8.2f} {mib:9.0f}  {path}{group}")
print(f"total {sum(r[0] for r in rows):.1f} s over {len(rows)} units"
      f" ({sum(1 for r in rows if r[2].startswith('tests/'))} of them tests), {jobs} at a time")
print(f"slowest: {rows[0][2]} ({rows[0][0]:.1f} s, {rows[0][1]:.0f} MiB)")
over = [r for r in rows if r[0] > LIMIT_S or r[1] > LIMIT_MIB]
if over:
    print(f"over the limits ({LIMIT_S} s or {LIMIT_MIB} MiB a unit): {len(over)} unit(s):")
    for wall, mib, path in over:
        print(f"  {path} ({wall:.1f} s, {mib:.0f} MiB)")
else:
    print(f"every unit within the limits ({LIMIT_S} s and {LIMIT_MIB} MiB)")
EOF
