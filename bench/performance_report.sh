#!/usr/bin/env bash
# The performance report: runs the benchmarks one after another on a Release build and writes
# docs/performance.md, a table of each figure beside its goal, with the machine, the date, the
# command and the load average during each measurement. About 5 minutes on two cores, after
# the build.
#
#   1. screen writer and download line recogniser throughput (bench_screen)
#   2. a 1 MiB image download over the emulated RS-232 line at 115200 and 921600 baud, and four
#      at once at 115200, each port on its own line to its own box
#      (bench/run_download_bench.sh: line utilisation, reaction to a request, CPU)
#   3. a 921600-baud console stream into the terminal view, offscreen (view_stream)
#   4. start-up time of build/kestrel to the frame's first paint on a virtual display (Xvfb),
#      seen from outside through the display's DAMAGE extension (bench/first_paint.cpp), 5 runs
#   5. resident memory of the program with four sessions open, each connected through the File
#      menu (xdotool) to a simulated box printing its console
#   6. CPU of an open, idle port (idle_port)
#
# Usage: bench/performance_report.sh [BUILD_DIR]
#   BUILD_DIR  default build-rel: configured here as a Release build; a given folder must
#              already be configured with the program and the benchmarks. The targets are built.
# Needs Xvfb, xdotool, g++, libX11's development files and libXdamage (the run-time library),
# python3 and ../shared/linkbench.
# Exit code: 0 when every measurement ran (goals missed or not), 1 otherwise, 2 bad set-up.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
command_line="bench/performance_report.sh${1:+ $(printf '%q ' "$@")}"
command_line=${command_line% }
build=${1:-build-rel}
[[ $build = /* ]] || build=$repo/$build
report=$repo/docs/performance.md
targets=(bench_screen idle_port download_link view_stream kestrel kestrel-boxsim)

for tool in Xvfb xdotool g++ python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "performance_report: $tool is missing (tools/install-deps.sh installs it)" >&2
        exit 2
    fi
done

tmp=$(mktemp -d /tmp/kestrel-performance.XXXXXX)
pids=()   # every background process started here, killed newest first on the way out

cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill -TERM "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

forget() {
    local i
    for i in "${!pids[@]}"; do
        [[ ${pids[i]} != "$1" ]] || unset 'pids[i]'
    done
    pids=("${pids[@]}")
}

# Stops one of our background processes.
stop() {
    kill -TERM "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    forget "$1"
}

# Runs "$@" in the background and waits for it, so that a stop signal ends the script at once
# and the cleanup ends the command; the command's status is the function's.
run_waited() {
    local pid status=0
    "$@" &
    pid=$!
    pids+=("$pid")
    wait "$pid" || status=$?
    forget "$pid"
    return "$status"
}

# Waits until the file $1 has a first line, at most $2 seconds.
wait_for_line() {
    local deadline=$((SECONDS + $2))
    until [[ -s $1 ]] && [[ $(wc -l <"$1") -ge 1 ]]; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# The 1-minute load average, written beside each figure: the machine is shared.
load() { cut -d ' ' -f 1 /proc/loadavg; }
stage_start() { echo "== $1" >&2; load >"$tmp/$2.load"; }
stage_end() { load >>"$tmp/$1.load"; }

if [[ $# -eq 0 ]]; then
    # Warnings do not stop a measuring build; the development build keeps them errors.
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTREL_GUI=ON -DKESTREL_BENCH=ON \
        -DKESTREL_TESTS=OFF >"$tmp/configure.log" ||
        { cat "$tmp/configure.log" >&2; exit 2; }
fi
echo "== building ${targets[*]} in $build" >&2
run_waited cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >"$tmp/build.log" 2>&1 ||
    { tail -n 30 "$tmp/build.log" >&2; exit 2; }
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
g++ -std=c++20 -O2 -Wall -Wextra -Werror -o "$tmp/first_paint" bench/first_paint.cpp \
    -lX11 -l:libXdamage.so.1

failures=0

# 1. Screen writer and line recogniser: the median of 5 repetitions.
stage_start "screen writer and download line recogniser" screen
run_waited "$build/bench/bench_screen" --benchmark_format=json --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true >"$tmp/screen.json" 2>"$tmp/screen.err" ||
    failures=$((failures + 1))
stage_end screen

# 2. The download over the emulated line, both rates.
stage_start "image download over the emulated line (about 2 minutes)" download
run_waited bench/run_download_bench.sh "$build" >"$tmp/download.txt" 2>"$tmp/download.err" ||
    failures=$((failures + 1))
stage_end download

# 3. A 921600-baud console stream into the terminal view.
stage_start "console stream into the terminal view" view
QT_QPA_PLATFORM=offscreen run_waited "$build/bench/view_stream" 5 921600 >"$tmp/view.txt" \
    2>"$tmp/view.err" || failures=$((failures + 1))
stage_end view

# A virtual display for the program itself, and a runtime folder Qt accepts.
export XDG_RUNTIME_DIR=$tmp/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" \
    2>"$tmp/xvfb.err" &
xvfb=$!
pids+=("$xvfb")
wait_for_line "$tmp/display" 20 || { echo "performance_report: Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$(cat "$tmp/display")"
export QT_QPA_PLATFORM=xcb

# 4. Start-up to the frame's first paint, each run with settings never written before.
stage_start "start-up to first paint (5 runs)" startup
: >"$tmp/startup.txt"
for round in 1 2 3 4 5; do
    export XDG_CONFIG_HOME=$tmp/startup-config-$round
    mkdir -p "$XDG_CONFIG_HOME"
    run_waited "$tmp/first_paint" 'Kestrel Tester' 20 "$build/kestrel" >>"$tmp/startup.txt" \
        2>>"$tmp/startup.err" || failures=$((failures + 1))
done
stage_end startup

# 5. Memory with four sessions, each showing a box's console at 9600 baud.
devices=()

# How many of the boxes' devices the process $1 holds open.
ports_open() {
    local fd held=0 device d
    for fd in /proc/"$1"/fd/*; do
        device=$(readlink "$fd" 2>/dev/null) || continue
        for d in "${devices[@]}"; do
            [[ $device != "$d" ]] || held=$((held + 1))
        done
    done
    echo "$held"
}

# Starts the boxes and the program, opens the four ports through the File menu and writes the
# program's memory figures into memory.txt; stops them all again.
measure_memory() {
    local port box attempt deadline frame program boxes=() sessions_open status=0
    export XDG_CONFIG_HOME=$tmp/memory-config
    mkdir -p "$XDG_CONFIG_HOME"
    printf '[Ports]\n' >"$XDG_CONFIG_HOME/kestrel.ini"
    for port in 1 2 3 4; do
        "$build/kestrel-boxsim" --scenario console --repeat 0 --baud 9600 --timeout 0 \
            --banner '' --text "box $port: tuner locked 1175 MHz 27500 kS/s snr=18.5dB\r" \
            >"$tmp/box$port.out" 2>"$tmp/box$port.err" &
        boxes+=($!)
        pids+=($!)
        if ! wait_for_line "$tmp/box$port.out" 20; then
            echo "performance_report: box $port did not start" >&2
            return 1
        fi
        devices+=("$(head -n 1 "$tmp/box$port.out")")
        printf 'Com%d=%s\n' "$port" "${devices[port - 1]}" >>"$XDG_CONFIG_HOME/kestrel.ini"
    done

    "$build/kestrel" >"$tmp/kestrel.out" 2>"$tmp/kestrel.err" &
    program=$!
    pids+=("$program")
    frame=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kestrel Tester$' |
        head -n 1) || true
    if [[ -z $frame ]] || ! timeout 10 xdotool windowfocus --sync "$frame"; then
        echo "performance_report: the frame did not appear" >&2
        return 1
    fi
    for port in 1 2 3 4; do
        # The menu needs a moment to open before its mnemonic is typed; the port's opening is
        # waited for by its effect, the device held open.
        for attempt in 1 2 3; do
            xdotool key --window "$frame" alt+f
            sleep 0.5
            xdotool key "$port"
            deadline=$((SECONDS + 5))
            while (($(ports_open "$program") < port && SECONDS < deadline)); do sleep 0.1; done
            (($(ports_open "$program") < port)) || break
            xdotool key Escape
        done
    done
    sessions_open=$(ports_open "$program")
    run_waited sleep 5   # the four screens keep taking the boxes' text meanwhile
    grep -E '^(VmRSS|VmHWM|Threads):' "/proc/$program/status" >"$tmp/memory.txt" || status=1
    echo "SessionsOpen: $sessions_open" >>"$tmp/memory.txt"
    stop "$program"
    for box in "${boxes[@]}"; do
        stop "$box"
    done
    ((sessions_open == 4)) || status=1
    return "$status"
}

stage_start "memory with four sessions open" memory
measure_memory || failures=$((failures + 1))
stage_end memory
stop "$xvfb"

# 6. An open port with nothing arriving.
stage_start "idle open port (10 s)" idle
run_waited "$build/bench/idle_port" 10 >"$tmp/idle.txt" 2>"$tmp/idle.err" ||
    failures=$((failures + 1))
stage_end idle

# The raw outputs stay beside the build, for a closer look at any figure.
mkdir -p "$build/performance"
cp "$tmp"/*.txt "$tmp"/*.json "$tmp"/*.load "$build/performance/" 2>/dev/null || true

# The report.
python3 - "$tmp" "$report" "$command_line" "$build_type" "$failures" <<'PY'
import datetime
import json
import os
import re
import statistics
import subprocess
import sys

folder, report, command_line, build_type, failures = sys.argv[1:6]
CORES = len(os.sched_getaffinity(0))
IMAGE_BYTES = 1024 * 1024
CHUNK = 128                   # the sender writes the image in chunks of this many bytes
SHIM_LOOK_MS = 0.12           # one output-queue look through the relay's shim, round trip
SHIM_LOOK_CPU_MS = (0.04, 0.06)   # the program's CPU for one such look


def read(name):
    try:
        with open(os.path.join(folder, name)) as f:
            return f.read()
    except OSError:
        return ""


def loads(stage):
    return [float(v) for v in read(stage + ".load").split()]


def number(pattern, text):
    match = re.search(pattern, text, re.M)
    return float(match.group(1)) if match else None


rows = []     # figure, measured, goal, met, load
notes = []    # why a goal was missed, where the figures tell


def row(figure, measured, goal, met, stage):
    """met: True, False or None (no goal); measured None means the figure is missing."""
    if measured is None:
        measured, verdict = "not measured", "—" if goal == "—" else "**no** (not measured)"
    else:
        verdict = "—" if met is None else ("yes" if met else "**no**")
    load = " → ".join(f"{v:.2f}" for v in loads(stage)) or "?"
    rows.append((figure, measured, goal, verdict, load))


def fmt(value, digits, unit=""):
    return None if value is None else f"{value:,.{digits}f} {unit}".rstrip()


def at_least(value, goal):
    return None if value is None else value >= goal


def at_most(value, goal):
    return None if value is None else value <= goal


# 1. bench_screen: the median of the repetitions, bytes per CPU second of the benchmark thread.
try:
    screen = {b["run_name"]: b["bytes_per_second"] / 1e6
              for b in json.loads(read("screen.json"))["benchmarks"]
              if b.get("aggregate_name") == "median"}
except (ValueError, KeyError):
    screen = {}
write_mb, scan_mb = screen.get("ScreenWrite"), screen.get("ScanDownloadLines")
row("`screenWrite` throughput (console text in 128-byte blocks)", fmt(write_mb, 1, "MB/s"),
    "≥ 100 MB/s", at_least(write_mb, 100), "screen")
row("`scanDownloadLines` throughput (the same text)", fmt(scan_mb, 1, "MB/s"), "—", None,
    "screen")

# 2. The download benchmark's printout, one block per rate.
download = read("download.txt")
blocks = {int(m.group(1)): m.group(0)
          for m in re.finditer(r"^(\d+) baud .*?(?=^\d+ baud |\Z)", download, re.M | re.S)}
download_load = loads("download")
bare_react = number(r"^bare pseudo-terminal.*\n  reaction to a request, median\s+([\d.]+)", download)
for baud, util_goal, cpu_goal in ((115200, 98.5, 2.0), (921600, 94.0, None)):
    text = blocks.get(baud, "")
    util = number(r"line utilisation\s+([\d.]+)", text)
    cycle_util = number(r"sector cycle, median\s+[\d.]+ ms\s+\(utilisation at it ([\d.]+)", text)
    answer = number(r"one answer on the line, median\s+([\d.]+)", text)
    answer_full = number(r"one answer on the line, median\s+[\d.]+ ms\s+\(([\d.]+)", text)
    react = number(r"reaction to a request, median\s+([\d.]+)", text)
    cpu = number(r"share of one core\s+([\d.]+)", text)
    looks = number(r"output-queue looks per 128-byte chunk\s+([\d.]+)", text)
    elapsed = number(r"elapsed \(announcement to sender's end\)\s+([\d.]+)", text)
    row(f"Download line utilisation at {baud} baud (1 MiB image)", fmt(util, 2, "%"),
        f"≥ {util_goal} %", at_least(util, util_goal), "download")
    row(f"… at the median sector cycle, {baud} baud", fmt(cycle_util, 2, "%"), "—", None,
        "download")
    row(f"… one sector's answer on the line, median, {baud} baud",
        None if answer is None else f"{answer:.2f} ms ({answer_full:.2f} ms at the line rate)",
        "—", None, "download")
    row(f"Reaction to a sector request, median, {baud} baud", fmt(react, 3, "ms"), "≤ 0.3 ms",
        at_most(react, 0.3), "download")
    row(f"Program CPU during the download, {baud} baud", fmt(cpu, 2, "% of one core"),
        f"≤ {cpu_goal} %" if cpu_goal else "—",
        at_most(cpu, cpu_goal) if cpu_goal else None, "download")

    busy = (f"a load average of up to {max(download_load):.1f} on {CORES} cores"
            if download_load else "an unknown load on the machine")
    if util is not None and util < util_goal:
        reasons = []
        if answer is not None and answer_full and answer > answer_full * 1.01:
            queued = 2 * CHUNK - 1
            reasons.append(
                f"one sector's answer took {answer:.2f} ms on the line against "
                f"{answer_full:.2f} ms at the line rate, so the line ran dry between "
                f"{CHUNK}-byte chunks. The sender refills the line only when fewer than "
                f"{CHUNK} bytes are queued, so at most {queued} bytes "
                f"({1000 * queued * 10 / baud:.1f} ms at this rate) wait on it; each refill "
                f"waits for the sender's sleep to end and for an output-queue look (a socket "
                f"round trip through the relay's shim here), and with {busy} wake-ups come "
                f"late.")
        if cycle_util is not None:
            load_said = (f"; the load average reached {max(download_load):.1f} on {CORES} cores"
                         if download_load and not reasons else "")
            reasons.append(
                f"the median sector cycle gives {cycle_util:.2f} %; sectors stalled longer "
                f"than that (the box's and the program's threads waiting for a core"
                f"{load_said}) take the rest.")
        reasons[1:] = [r[0].upper() + r[1:] for r in reasons[1:]]
        notes.append(f"Line utilisation at {baud} baud ({util:.2f} % < {util_goal} %): "
                     + " ".join(reasons))
    if react is not None and react > 0.3:
        bare = (f" Over a bare pseudo-terminal pair, where the look is a plain ioctl and no "
                f"relay stands between, the box saw the first byte of each answer "
                f"{bare_react:.3f} ms (median) after writing its request."
                if bare_react is not None else "")
        notes.append(
            f"Reaction at {baud} baud ({react:.3f} ms > 0.3 ms): the time covers the receive "
            f"thread's wake-up, the hand-over to the sender thread and the sender's "
            f"output-queue look before its first byte, about {SHIM_LOOK_MS} ms through the "
            f"relay's shim where a UART's ioctl takes a microsecond; less that look, about "
            f"{react - SHIM_LOOK_MS:.2f} ms, with {busy} (each wake-up may wait for a core)."
            + bare)
    if cpu is not None and cpu_goal and cpu > cpu_goal and looks and elapsed:
        total = looks * IMAGE_BYTES / CHUNK
        low, high = (100 * total * c / 1000 / elapsed for c in SHIM_LOOK_CPU_MS)
        notes.append(
            f"CPU at {baud} baud ({cpu:.2f} % > {cpu_goal} %): the sender looked at the output "
            f"queue {looks:.2f} times per chunk, {total:,.0f} times in all; through the "
            f"relay's shim each look costs the program some {SHIM_LOOK_CPU_MS[0]}-"
            f"{SHIM_LOOK_CPU_MS[1]} ms of CPU, {low:.1f}-{high:.1f} % of one core over the "
            f"download, which an ioctl on a UART would not; without it the program would use "
            f"about {cpu - high:.1f}-{cpu - low:.1f} %.")

row("Reaction to a sector request, bare pseudo-terminal pair (no relay), median",
    fmt(bare_react, 3, "ms"), "—", None, "download")

four_text = download[download.find("four ports at once"):] if "four ports at once" in download else ""
for port in (1, 2, 3, 4):
    util = number(rf"COM{port} line utilisation\s+([\d.]+)", four_text)
    row(f"Four downloads at once at 115200 baud: COM{port} line utilisation (1 MiB each)",
        fmt(util, 2, "%"), "≥ 98.5 %", at_least(util, 98.5), "download")
four_cpu = number(r"share of one core\s+([\d.]+)", four_text)
row("… program CPU for all four", fmt(four_cpu, 2, "% of one core"), "≤ 6 %",
    at_most(four_cpu, 6.0), "download")

# 3. view_stream.
view = read("view.txt")
offered = number(r"\(([\d.]+) bytes/s offered\)", view)
taken = number(r"bytes written\s+\d+ in [\d.]+ s = ([\d.]+) bytes/s", view)
paints = number(r"paints\s+\d+ = ([\d.]+) paints/s", view)
blocks_per_paint = number(r"\(([\d.]+) blocks per paint\)", view)
view_cpu = number(r"process CPU\s+[\d.]+ s = ([\d.]+) %", view)
lag = number(r"worst queue lag\s+([\d.]+) ms", view)
drain = number(r"drain after the stream: ([\d.]+) ms", view)
row("921600-baud console stream into the view: bytes taken in", fmt(taken, 0, "bytes/s"),
    f"all offered ({offered:,.0f} bytes/s)" if offered else "all offered",
    None if taken is None or offered is None else taken >= 0.99 * offered, "view")
row("… paints", None if paints is None else
    f"{paints:,.1f} paints/s ({blocks_per_paint:.2f} blocks per paint)",
    "≤ 1 per 128-byte block and per 16 ms frame",
    None if paints is None else blocks_per_paint >= 1.0 and paints <= 1000 / 16 + 1, "view")
row("… worst wait in the GUI thread's queue", None if lag is None else
    f"{lag:.1f} ms (queue drained {drain:.1f} ms after the stream)",
    "no growing backlog", None if drain is None else drain < 100, "view")
row("… process CPU", fmt(view_cpu, 0, "% of one core"), "≤ 8 %", at_most(view_cpu, 8), "view")

# 4. Start-up.
runs = []
for line in read("startup.txt").splitlines():
    try:
        runs.append(json.loads(line))
    except ValueError:
        pass
painted = [r["painted_ms"] for r in runs if r.get("painted_ms") is not None]
mapped = [r["mapped_ms"] for r in runs if r.get("mapped_ms") is not None]
startup = statistics.median(painted) if len(painted) == 5 else None
row("Start-up to the frame's first paint, median of 5", None if startup is None else
    f"{startup:.1f} ms (runs: {', '.join(f'{p:.0f}' for p in painted)})",
    "< 300 ms", None if startup is None else startup < 300, "startup")

# 5. Memory: /proc counts in KiB; MB = 10^6 bytes, as for the goal.
memory = read("memory.txt")
sessions = number(r"^SessionsOpen:\s+(\d+)", memory) or 0
four = sessions == 4
rss, hwm, threads = (number(rf"^{key}:\s+(\d+)", memory) for key in ("VmRSS", "VmHWM", "Threads"))
rss = rss * 1024 / 1e6 if rss is not None and four else None
hwm = hwm * 1024 / 1e6 if hwm is not None and four else None
row("Resident memory with four sessions open (VmRSS)", None if rss is None else
    f"{rss:.1f} MB ({threads:.0f} threads)", "< 80 MB", None if rss is None else rss < 80,
    "memory")
row("… its peak so far (VmHWM)", fmt(hwm, 1, "MB"), "< 80 MB",
    None if hwm is None else hwm < 80, "memory")

# 6. Idle port.
idle = number(r"\(([\d.]+)% of one core\)", read("idle.txt"))
row("CPU of an open, idle port over 10 s", fmt(idle, 3, "% of one core"),
    "none (it sleeps): < 0.1 %", None if idle is None else idle < 0.1, "idle")


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown"


def qt_version():
    try:
        return subprocess.run(["pkg-config", "--modversion", "Qt6Widgets"], capture_output=True,
                              text=True).stdout.strip() or "unknown"
    except OSError:
        return "unknown"


now = datetime.datetime.now().astimezone()
missed = [r[0] for r in rows if r[3].startswith("**no")]
lines = [
    "# Performance report",
    "",
    f"Command: `{command_line}` (about 5 minutes after the build).",
    "",
    f"- Date: {now:%Y-%m-%d %H:%M %Z}",
    f"- Machine: nproc {CORES}, {cpu_model()}; {os.uname().sysname} {os.uname().release}; "
    f"Qt {qt_version()}; {build_type} build",
    "- Load: the 1-minute load average when each measurement started → ended. The machine is "
    "shared: above "
    f"{CORES} the benchmarks waited for a core.",
    "",
    "| Figure | Measured | Goal | Met? | Load |",
    "|---|---|---|---|---|",
]
lines += [f"| {f} | {m} | {g} | {v} | {l} |" for f, m, g, v, l in rows]
lines += [""]
if int(failures):
    lines += [f"**{failures} measurement(s) did not run to the end**; their figures read "
              "\"not measured\" (the raw outputs are in BUILD_DIR/performance/).", ""]
lines += ["Goals missed: " + ("; ".join(missed) if missed else "none") + ".", ""]
if notes:
    lines += ["## Why goals were missed", ""] + [f"- {n}" for n in notes] + [""]
lines += [
    "## How each figure is taken",
    "",
    "- **Throughput**: `bench_screen` (Google Benchmark) on a 1 MiB console log (lines of "
    "0-120 characters, tabs, high bytes, download lines, CR LF) fed in 128-byte blocks as the "
    "receive thread hands them over; the median of 5 repetitions, in bytes per CPU second of "
    "the benchmark's thread (MB = 10^6 bytes).",
    "- **Download**: `bench/run_download_bench.sh`: a 1 MiB image flashed into "
    "`kestrel-boxsim --device` over linkbench's emulated line, which paces each direction like "
    "a UART. Utilisation is image bytes / elapsed time / (baud / 10), from the box's "
    "announcement to the sender's end; the sector-cycle figure is the utilisation that the "
    "median time from one request to the next would give. Reaction is from the last byte of a "
    "request line reaching the program to the first byte of its answer leaving it, from the "
    "relay's trace. The sender's looks at the output queue go through the relay's LD_PRELOAD "
    f"shim, a socket round trip each (about {SHIM_LOOK_MS} ms, and some of the program's "
    "CPU), so reaction and CPU read high by that much. The bare-pair reaction is the same "
    "download over two pseudo-terminals joined directly, timed by the box from writing each "
    "request to reading the first byte of its answer (the first request, answered only after "
    "the image is chosen, left out). The four-port run starts four such lines, relays and "
    "boxes, and one program that answers all four announcements and runs the four senders at "
    "once; its own shim (`bench/slink_ports_shim.c`) sends each port's queue look to that "
    "port's relay. The CPU is the whole program's from the first announcement to the last "
    "sender's end.",
    "- **View stream**: `view_stream 5 921600`, offscreen: a thread writes 128-byte blocks at "
    "the line's pace through the screen writer and the window backend while the GUI thread "
    "paints (changed cells are gathered and painted at most once per 16 ms display frame); "
    "the wait is that of a probe posted to the GUI thread every 50 ms.",
    "- **Start-up**: `build/kestrel` on Xvfb (1280x1024x24, no window manager) with a new, "
    "empty settings folder each run, timed by `bench/first_paint.cpp` from just before the "
    "exec to the first drawing inside the frame window, seen through the display's DAMAGE "
    "extension on the root window (watching before the program starts). Qt maps its windows "
    "without a background, so that drawing is the program's first painted frame reaching the "
    "display; the frame was mapped "
    + (f"{statistics.median(mapped):.1f} ms (median)" if mapped else "?") + " after the exec.",
    "- **Memory**: `build/kestrel` on Xvfb with four ports in its settings, each a "
    "`kestrel-boxsim --scenario console --repeat 0 --baud 9600 --timeout 0` printing a line "
    "over and over. The four ports are opened through the File menu (\"Open Com&1\" .. "
    "\"Open Com&4\", typed with xdotool) and counted by the box devices the program holds open "
    f"({sessions:.0f} of 4); VmRSS and VmHWM are read "
    "from /proc/PID/status after a further 5 s of console text.",
    "- **Idle port**: `idle_port 10`: a pseudo-terminal opened as a session's port with "
    "nothing arriving; the process's CPU over 10 s.",
    "",
]
with open(report, "w") as f:
    f.write("\n".join(lines))
print("\n".join(lines))
PY
echo "performance_report: wrote ${report#"$repo"/}" >&2
((failures == 0)) || exit 1
