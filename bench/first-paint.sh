#!/usr/bin/env bash
# What a user waits for when starting the editor: rx12edit with its built-in
# instrument, from the start of the process to the first paint of its main
# window with the part mixer shown and bound, and the resident memory then;
# the time to the process's exit (the editor ends right after that paint) as
# a second column; then the CPU the editor uses while it sits idle with the
# mixer open. Offscreen and under a virtual X server (Xvfb), each RUNS times
# after one run not counted; prints minimum, median and maximum.
#
#   bash bench/first-paint.sh [BUILD_DIR] [RUNS] [IDLE_MS]
#   BUILD_DIR  a Release tree with rx12edit and its bundle (default: build-release)
#   RUNS       counted runs of each kind (default 10)
#   IDLE_MS    how long the idle editor is watched, from a second after its
#              first paint on (default 5000; 0: not at all)
#   KELVA_BENCH_CPUS=2,3   run pinned to these cores (taskset)
#
# "in-process" is rx12edit's own figure: the kernel's start time of the
# process to the paint (the kernel counts in 10 ms ticks). "outside" is the
# same moment seen by this script: from just before the process is started
# to the line that reports the paint.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build-release}" && pwd)
runs=${2:-10}
idle=${3:-5000}
exe=$build/bin/rx12edit
if [ ! -x "$exe" ]; then
  echo "first-paint: $exe is not built" >&2
  exit 1
fi
pin=()
if [ -n "${KELVA_BENCH_CPUS:-}" ]; then
  pin=(taskset -c "$KELVA_BENCH_CPUS")
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/kelva-first-paint.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/runtime
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

measure() {
  python3 - "$1" "$runs" "$idle" "${pin[@]}" "$exe" <<'PY'
import re, statistics, subprocess, sys, threading, time

kind, runs, idle = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
command = sys.argv[4:]
paint_line = re.compile(r"first paint (\d+) ms since process start \((\d+) ms since main\), (\d+) kB resident, editor (\S+)")
idle_line = re.compile(r"idle (\d+) ms, ([\d.]+) ms CPU, ([\d.]+) % of one core")

def run(idle_ms):
    started = time.monotonic()
    p = subprocess.Popen(command + ["--virtual", "--first-paint-figures", str(idle_ms)],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    # A start that never paints or never ends fails the bench, not hangs it.
    limit = 60 + idle_ms / 1000.0
    watchdog = threading.Timer(limit, p.kill)
    watchdog.start()
    figures = {}
    for line in p.stdout:
        m = paint_line.match(line)
        if m:
            figures["outside"] = (time.monotonic() - started) * 1000.0
            figures["in-process"] = float(m.group(1))
            figures["since main"] = float(m.group(2))
            figures["resident MB"] = float(m.group(3)) / 1024.0
            if m.group(4) != "connected":
                sys.exit(f"first-paint: the editor is {m.group(4)}, not connected")
        m = idle_line.match(line)
        if m:
            figures["idle % core"] = float(m.group(3))
    p.wait()
    timed_out = not watchdog.is_alive() and p.returncode < 0
    watchdog.cancel()
    if timed_out:
        sys.exit(f"first-paint: rx12edit did not end within {limit:.0f} s")
    figures["to exit"] = (time.monotonic() - started) * 1000.0
    if p.returncode != 0 or "outside" not in figures:
        sys.exit(f"first-paint: rx12edit ended with {p.returncode} before its first paint")
    return figures

run(0)  # not counted: the settings and the file cache as a returning user has them
rows = {}
for _ in range(runs):
    for k, v in run(0).items():
        rows.setdefault(k, []).append(v)
if idle > 0:
    rows["idle % core"] = [run(idle)["idle % core"]]

print(f"{kind}: {runs} runs")
print(f"  {'figure':34} {'min':>8} {'median':>8} {'max':>8}")
names = [("in-process", "first paint, in-process (ms)"), ("outside", "first paint, outside (ms)"),
         ("since main", "first paint since main (ms)"), ("to exit", "to exit (ms)"),
         ("resident MB", "resident at first paint (MB)"), ("idle % core", f"idle {idle} ms (% of one core)")]
for key, label in names:
    if key in rows:
        v = rows[key]
        print(f"  {label:34} {min(v):8.1f} {statistics.median(v):8.1f} {max(v):8.1f}")
PY
}

if [ -n "${KELVA_FIRST_PAINT_INNER:-}" ]; then
  # The second half, inside the X server that xvfb-run started.
  QT_QPA_PLATFORM=xcb measure "$KELVA_FIRST_PAINT_INNER"
  exit
fi
QT_QPA_PLATFORM=offscreen measure offscreen
if command -v xvfb-run >/dev/null; then
  # One X server for every run: its own start is not the editor's.
  KELVA_FIRST_PAINT_INNER=Xvfb xvfb-run -a -s "-screen 0 1280x1024x24" bash "${BASH_SOURCE[0]}" "$build" "$runs" "$idle"
else
  echo "Xvfb: xvfb-run is not installed, skipped" >&2
fi
