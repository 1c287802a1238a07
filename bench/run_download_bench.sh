#!/usr/bin/env bash
# The download benchmark: a 1 MiB image flashed into the simulated box over an emulated RS-232
# line (linkbench's slink.py, paced like a UART), at 115200 and 921600 baud. Prints, per rate,
# the line utilisation, the program's reaction time to a sector request and its CPU use, beside
# the goals; then the same download over a bare pseudo-terminal pair, where the box's wait for
# each answer is the program's reaction without the relay in the way; then four 1 MiB
# downloads at once at 115200, each port over its own emulated line. About 4 minutes. Builds nothing but the relay's LD_PRELOAD shim (into a temp
# folder): build the targets first (cmake --build BUILD_DIR --target download_link
# kestrel-boxsim).
#
# Usage: bench/run_download_bench.sh [BUILD_DIR] [LINKBENCH_DIR]
#   BUILD_DIR      default: build (relative to the repository)
#   LINKBENCH_DIR  default: ../shared/linkbench relative to the repository; used in place
# Exit code: 0 when every download passed (goals missed or not), 1 otherwise, 2 bad set-up.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$repo/$build
linkbench=${2:-$repo/../shared/linkbench}
image_bytes=$((1024 * 1024))
rates=(115200 921600)

program=$build/bench/download_link
boxsim=$build/kestrel-boxsim
for file in "$program" "$boxsim" "$linkbench/slink.py" "$linkbench/slinkpre.c"; do
    if [[ ! -e $file ]]; then
        echo "run_download_bench: $file is missing" >&2
        exit 2
    fi
done

tmp=$(mktemp -d /tmp/kestrel-download-bench.XXXXXX)
declare -A running=()   # our background processes not yet waited for, killed on the way out

# Waits for one of our processes; its status becomes the function's.
reap() {
    local status=0
    wait "$1" || status=$?
    unset "running[$1]"
    return "$status"
}

cleanup() {
    local pid
    for pid in "${!running[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${!running[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

gcc -shared -fPIC -o "$tmp/slinkpre.so" "$linkbench/slinkpre.c" -ldl
gcc -shared -fPIC -O2 -o "$tmp/slink_ports_shim.so" "$repo/bench/slink_ports_shim.c" -ldl

# Starts "$@" in the background with stdout into a fifo and stderr into the file `errors`,
# reads its first `count` lines into the array `first_lines` (waiting at most 20 s) and copies
# the rest of stdout into the file `rest`. Sets `last_pid` to the process and `copier_pid` to
# the copy.
start_reading() {
    local rest=$1 errors=$2 count=$3
    shift 3
    local fifo
    fifo=$(mktemp -u "$tmp/fifo.XXXXXX")
    mkfifo "$fifo"
    "$@" >"$fifo" 2>"$errors" &
    last_pid=$!
    running[$last_pid]=1
    exec {reader}<"$fifo"
    first_lines=()
    local line i
    for ((i = 0; i < count; i++)); do
        if ! IFS= read -r -t 20 line <&"$reader"; then
            echo "run_download_bench: no output from $1:" >&2
            cat "$errors" >&2
            exit 1
        fi
        first_lines+=("$line")
    done
    cat <&"$reader" >"$rest" &
    copier_pid=$!
    running[$copier_pid]=1
    exec {reader}<&-
    rm -f "$fifo"
}

run_one() {
    local baud=$1
    local dir=$tmp/$baud
    mkdir -p "$dir"
    head -c "$image_bytes" /dev/urandom >"$dir/image.bin"

    # The relay runs at real-time priority where allowed, so that other load on the machine
    # does not stall the emulated hardware; the program and the box run as usual.
    start_reading "$dir/relay.out" "$dir/relay.err" 2 \
        python3 "$linkbench/slink.py" --baud "$baud" --rt 10 --ctl "$dir/ctl" \
        --trace "$dir/trace"
    local relay=$last_pid relay_copier=$copier_pid
    local program_end=${first_lines[0]} box_end=${first_lines[1]}

    start_reading "$dir/box.out" "$dir/box.err" 1 \
        "$boxsim" --scenario download --image "$dir/image.bin" --device "$box_end" \
        --timeout 120 --linger 5
    local box=$last_pid box_copier=$copier_pid
    if [[ ${first_lines[0]} != "$box_end" ]]; then
        echo "run_download_bench: the box did not take the line: ${first_lines[0]}" >&2
        exit 1
    fi

    echo "== $baud baud: downloading $image_bytes bytes ..." >&2
    # In the background too, so that a stop signal to the script ends it as well.
    LD_PRELOAD=$tmp/slinkpre.so SLINK_CTL=$dir/ctl \
        "$program" --device "$program_end" --image "$dir/image.bin" --baud "$baud" \
        --timeout 300 >"$dir/program.json" 2>"$dir/program.err" &
    local program_pid=$! program_rc=0
    running[$program_pid]=1
    reap "$program_pid" || program_rc=$?

    local box_rc=0
    reap "$box" || box_rc=$?
    reap "$box_copier" || true
    kill -TERM "$relay"
    reap "$relay" || true
    reap "$relay_copier" || true

    tail -n 1 "$dir/box.out" >"$dir/verdict"
    tail -n 1 "$dir/relay.out" >"$dir/relay.json"
    echo "$program_rc $box_rc" >"$dir/codes"
    if ((program_rc != 0 || box_rc != 0)); then
        cat "$dir/program.err" >&2
        tail -n 5 "$dir/box.err" >&2
    fi
}

# The same download over a bare pseudo-terminal pair, with no relay: the line has no pace and
# an output-queue look is a plain ioctl, so the box's wait from a request to the first byte of
# its answer is the program's own reaction plus the pseudo-terminal's hand-over both ways.
run_bare() {
    local dir=$tmp/bare
    mkdir -p "$dir"
    head -c "$image_bytes" /dev/urandom >"$dir/image.bin"
    start_reading "$dir/box.out" "$dir/box.err" 1 \
        "$boxsim" --scenario download --image "$dir/image.bin" --timeout 120 --linger 5
    local box=$last_pid box_copier=$copier_pid box_end=${first_lines[0]}
    echo "== bare pseudo-terminal: downloading $image_bytes bytes ..." >&2
    "$program" --device "$box_end" --image "$dir/image.bin" --baud 921600 \
        --timeout 300 >"$dir/program.json" 2>"$dir/program.err" &
    local program_pid=$! program_rc=0 box_rc=0
    running[$program_pid]=1
    reap "$program_pid" || program_rc=$?
    reap "$box" || box_rc=$?
    reap "$box_copier" || true
    tail -n 1 "$dir/box.out" >"$dir/verdict"
    echo "$program_rc $box_rc" >"$dir/codes"
}

# Four ports at once at 115200, each over its own emulated line to its own box: one program
# answers all four announcements and runs four sector senders side by side.
run_four() {
    local baud=115200
    local dir=$tmp/four
    mkdir -p "$dir"
    local args=() boxes=() relays=() copiers=() port ports=""
    for port in 1 2 3 4; do
        head -c "$image_bytes" /dev/urandom >"$dir/image$port.bin"
        start_reading "$dir/relay$port.out" "$dir/relay$port.err" 2 \
            python3 "$linkbench/slink.py" --baud "$baud" --rt 10 --ctl "$dir/ctl$port"
        relays+=("$last_pid")
        copiers+=("$copier_pid")
        local program_end=${first_lines[0]} box_end=${first_lines[1]}
        start_reading "$dir/box$port.out" "$dir/box$port.err" 1 \
            "$boxsim" --scenario download --image "$dir/image$port.bin" --device "$box_end" \
            --timeout 120 --linger 5
        boxes+=("$last_pid")
        copiers+=("$copier_pid")
        args+=(--device "$program_end" --image "$dir/image$port.bin")
        ports+="$program_end=$dir/ctl$port;"
    done
    echo "== four ports at $baud baud: downloading $image_bytes bytes on each ..." >&2
    # One shim serves every line: each descriptor's queue look goes to its own line's relay.
    LD_PRELOAD=$tmp/slink_ports_shim.so SLINK_PORTS=$ports \
        "$program" "${args[@]}" --baud "$baud" --timeout 400 \
        >"$dir/program.json" 2>"$dir/program.err" &
    local program_pid=$! program_rc=0 box_rcs=""
    running[$program_pid]=1
    reap "$program_pid" || program_rc=$?
    for port in 0 1 2 3; do
        local rc=0
        reap "${boxes[$port]}" || rc=$?
        box_rcs+="$rc "
        tail -n 1 "$dir/box$((port + 1)).out" >>"$dir/verdicts"
    done
    for port in 0 1 2 3; do
        kill -TERM "${relays[$port]}"
        reap "${relays[$port]}" || true
    done
    for pid in "${copiers[@]}"; do
        reap "$pid" || true
    done
    echo "$program_rc $box_rcs" >"$dir/codes"
    if ((program_rc != 0)); then
        cat "$dir/program.err" >&2
    fi
}

for baud in "${rates[@]}"; do
    run_one "$baud"
done
run_bare
run_four

# The figures, from the program's JSON line, the box's verdict and the relay's trace.
python3 - "$tmp" "$image_bytes" "${rates[@]}" <<'PY'
import json
import re
import statistics
import sys

folder, image_bytes, rates = sys.argv[1], int(sys.argv[2]), [int(r) for r in sys.argv[3:]]
SECTOR = 4096
ANSWER = SECTOR + 4                          # the sector and its sum
START_LINE = len("s:down_start 0100\r\n")    # 19
REQUEST_LINE = len("s:down_sector 0000\r\n") # 20
STOP_LINE = len("s:down_stop 0000\r\n")      # 18
GOALS = {115200: {"util": 98.5, "react": 0.3, "cpu": 2.0},
         921600: {"util": 94.0, "react": 0.3, "cpu": None}}


def cumulative(events, direction, kind):
    """(time ns, bytes so far) for every trace event of one direction and kind."""
    total, out = 0, []
    for t, d, k, n in events:
        if d == direction and k == kind:
            total += n
            out.append((t, total))
    return out


class Reacher:
    """Times at which a running byte count first reaches given offsets (asked in order)."""

    def __init__(self, series):
        self.series, self.i = series, 0

    def at(self, offset):
        while self.i < len(self.series) and self.series[self.i][1] < offset:
            self.i += 1
        return self.series[self.i][0] if self.i < len(self.series) else None


def trace_figures(path, sectors):
    events = []
    with open(path) as f:
        for line in f:
            t, d, k, n = line.split()
            events.append((int(t), d, k, int(n)))
    taken_from_program = cumulative(events, "a_to_b", "in")
    given_to_box = cumulative(events, "a_to_b", "out")
    given_to_program = cumulative(events, "b_to_a", "out")
    sent = taken_from_program[-1][1] if taken_from_program else 0
    heard = given_to_program[-1][1] if given_to_program else 0
    mode = sent - sectors * ANSWER           # the mode string goes first
    if mode < 0 or heard != START_LINE + sectors * REQUEST_LINE + STOP_LINE:
        return None
    request_heard = Reacher(given_to_program)
    answer_taken = Reacher(taken_from_program)
    answer_given = Reacher(given_to_box)
    reaction, answer_ms, heard = [], [], []
    for i in range(sectors):
        heard_at = request_heard.at(START_LINE + REQUEST_LINE * (i + 1))
        heard.append(heard_at)
        first_at = answer_taken.at(mode + ANSWER * i + 1)
        last_at = answer_given.at(mode + ANSWER * (i + 1))
        # The first request comes with the announcement, before any sender exists: its delay
        # is the image choice, not a reaction.
        if i > 0:
            reaction.append((first_at - heard_at) / 1e6)
        answer_ms.append((last_at - first_at) / 1e6)
    reaction.sort()
    # From one request to the next: the sector's whole cycle, undisturbed in the median.
    cycle_ms = statistics.median((b - a) / 1e6 for a, b in zip(heard, heard[1:]))
    return {"reaction_ms": statistics.median(reaction),
            "cycle_ms": cycle_ms,
            "reaction_p90_ms": reaction[int(0.9 * (len(reaction) - 1))],
            "answer_ms": statistics.median(answer_ms)}


def verdict(value, goal, at_most):
    if goal is None or value is None:
        return ""
    return "ok" if (value <= goal if at_most else value >= goal) else "MISSED"


failed = False
rows = []
for baud in rates:
    base = f"{folder}/{baud}"
    program_rc, box_rc = open(f"{base}/codes").read().split()
    box_verdict = open(f"{base}/verdict").read().strip()
    try:
        program = json.loads(open(f"{base}/program.json").read().strip().splitlines()[-1])
    except (ValueError, IndexError):
        program = {"ended": False}
    ok = program.get("ended") and box_verdict.startswith("PASS") and box_rc == "0"
    failed |= not ok
    sectors = image_bytes // SECTOR
    line_rate = baud / 10
    elapsed = program.get("elapsed_s", 0) if ok else 0
    util = 100 * image_bytes / elapsed / line_rate if elapsed > 0 else None
    figures = trace_figures(f"{base}/trace", sectors) if ok else None
    try:
        relay = json.loads(open(f"{base}/relay.json").read())
    except ValueError:
        relay = {}
    rows.append((baud, ok, box_verdict, program, util, figures, line_rate, relay))

print()
print("Download of a %d-byte image over the emulated line (program to box):" % image_bytes)
for baud, ok, box_verdict, program, util, figures, line_rate, relay in rows:
    goal = GOALS.get(baud, {"util": None, "react": 0.3, "cpu": None})
    print()
    print(f"{baud} baud   box: {box_verdict}")
    print(f"  relay scheduling: {relay.get('sched', 'unknown')}")
    if not ok:
        print("  the download did not complete; program said: %s" % json.dumps(program))
        continue
    print("  elapsed (announcement to sender's end)  %8.2f s" % program["elapsed_s"])
    print("  line utilisation                        %8.2f %%   goal >= %s %%  %s" % (
        util, goal["util"], verdict(util, goal["util"], False)))
    if figures:
        print("  reaction to a request, median          %8.3f ms  goal <= %s ms  %s" % (
            figures["reaction_ms"], goal["react"], verdict(figures["reaction_ms"],
                                                           goal["react"], True)))
        print("  reaction to a request, 90th percentile %8.3f ms" % figures["reaction_p90_ms"])
        print("  one answer on the line, median         %8.2f ms  (%.2f ms at full line rate)" % (
            figures["answer_ms"], 1000 * ANSWER / line_rate))
        print("  sector cycle, median                   %8.2f ms  (utilisation at it %.2f %%)" % (
            figures["cycle_ms"], 100 * SECTOR / (figures["cycle_ms"] / 1000) / line_rate))
    else:
        print("  reaction: the trace does not match the expected conversation")
    cpu_goal = goal["cpu"]
    print("  program CPU                             %8.3f s" % program["cpu_s"])
    print("  program CPU, share of one core          %8.2f %%   %s" % (
        program["cpu_percent"],
        "goal <= %s %%  %s" % (cpu_goal, verdict(program["cpu_percent"], cpu_goal, True))
        if cpu_goal is not None else "(no goal)"))
    looks = (relay.get("ctl_requests") or {}).get("outq")
    if looks is not None:
        # Each look at the output queue is a round trip to the relay through the shim.
        print("  output-queue looks per 128-byte chunk   %8.2f" % (looks / (image_bytes / 128)))

bare_codes = open(f"{folder}/bare/codes").read().split()
bare_verdict = open(f"{folder}/bare/verdict").read().strip()
print()
print(f"bare pseudo-terminal, no relay   box: {bare_verdict}")
bare_ok = bare_codes == ["0", "0"] and bare_verdict.startswith("PASS")
failed |= not bare_ok
match = re.search(r"first byte ([\d.]+) ms after its request", bare_verdict)
if bare_ok and match:
    print("  reaction to a request, median          %8.3f ms  (the box's wait: request written "
          "to first byte read)" % float(match.group(1)))

# Four ports at once.
four = f"{folder}/four"
codes = open(f"{four}/codes").read().split()
verdicts = [v.strip() for v in open(f"{four}/verdicts").read().splitlines()]
try:
    program = json.loads(open(f"{four}/program.json").read().strip().splitlines()[-1])
except (ValueError, IndexError):
    program = {"ended": False}
four_ok = program.get("ended") and all(c == "0" for c in codes) and len(verdicts) == 4 \
    and all(v.startswith("PASS") for v in verdicts)
failed |= not four_ok
print()
print("four ports at once, 115200 baud, each over its own emulated line to its own box:")
for port, box_verdict in enumerate(verdicts, 1):
    print(f"  COM{port} box: {box_verdict}")
if not four_ok:
    print("  the downloads did not all complete; program said: %s" % json.dumps(program))
else:
    for port in program["ports"]:
        util = 100 * port["image_bytes"] / port["elapsed_s"] / (115200 / 10)
        print("  COM%d line utilisation                   %8.2f %%   goal >= 98.5 %%  %s" % (
            port["port"], util, verdict(util, 98.5, False)))
    print("  whole run (first announcement to last end) %6.2f s" % program["elapsed_s"])
    print("  program CPU, share of one core          %8.2f %%   goal <= 6 %%  %s" % (
        program["cpu_percent"], verdict(program["cpu_percent"], 6.0, True)))
sys.exit(1 if failed else 0)
PY
