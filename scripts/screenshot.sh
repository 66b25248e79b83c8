#!/usr/bin/env bash
# Makes docs/main-window.png (or the file given): the main window on the simulated dongle after a
# short scan, in a virtual X display. Run it again when the window changes.
#
# It builds in build/ as scripts/run.sh does (waiting for a start that is building there), then
# runs a copy of the program in an empty folder, so the first-start dialogs come up as for a new
# user (answered here with xdotool) and no config.ini or log of yours is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-docs/main-window.png}")"

# The virtual display, the keyboard and mouse, and the camera.
missing=()
command -v Xvfb >/dev/null 2>&1 || missing+=(xvfb)
command -v xdotool >/dev/null 2>&1 || missing+=(xdotool)
command -v import >/dev/null 2>&1 || missing+=(imagemagick)
command -v faketime >/dev/null 2>&1 || missing+=(faketime)
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing ${missing[*]}..."
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

bash scripts/deps.sh --program
mkdir -p build
exec 9>build/.build-lock
if ! flock -n 9; then
    echo "Another start is building the program; waiting for it..."
    flock 9
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel --target vantora simdongle
exec 9>&-

scratch="$(mktemp -d)"
pids=()
finish() {
    # The program first, so it closes its port before the simulated dongle goes.
    local pid
    for pid in ${pids[@]+"${pids[@]}"}; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap finish EXIT
cp build/main/vantora "$scratch/"

# Waits up to a minute for a command to succeed; says what it waited for if it never does.
wait_for() {
    local what="$1"
    shift
    for _ in $(seq 600); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "Gave up waiting for $what." >&2
    exit 1
}

# The window whose title is exactly $1, printed as its id.
window() {
    xdotool search --onlyvisible --name "^$1\$" | head -n 1 | grep .
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
wait_for "the virtual display" test -s "$scratch/display"
DISPLAY=":$(cat "$scratch/display")"
export DISPLAY

build/tests/simdongle --quiet >"$scratch/port" 2>&1 &
pids=($! "$xvfb_pid")
wait_for "the simulated dongle's port" grep -q '^/dev/' "$scratch/port"
port="$(head -n 1 "$scratch/port")"

# The log pane's clock is in the picture: the program's wall clock stands still at one moment, so
# the picture does not change while the program does not. Its timers run on the monotonic clock,
# which keeps running.
(cd "$scratch" && VANTORA_EXTRA_PORTS="$port" FAKETIME_DONT_FAKE_MONOTONIC=1 \
    exec faketime -m -f "2026-12-10 10:42:07" ./vantora) >"$scratch/program.log" 2>&1 &
pids=($! "${pids[@]}")

# First start: the dongle's name (the one offered is kept), then its port.
wait_for "the name dialog" window "Config Dongle Name"
name_dialog="$(window "Config Dongle Name")"
xdotool windowfocus --sync "$name_dialog"
xdotool key Return
# The port dialog's title names the dongle it is for.
wait_for "the port dialog" window "Dongle1: Select BLE Dongle Target"
port_dialog="$(window "Dongle1: Select BLE Dongle Target")"
eval "$(xdotool getwindowgeometry --shell "$port_dialog")"
# Connect, at the dialog's lower right, is greyed until the ports are probed (two seconds after
# the dialog opens) and a dongle is chosen: the down arrow in the list chooses the first one, and
# Connect closes the dialog.
connected() {
    window "Dongle1: Select BLE Dongle Target" || return 0
    xdotool windowfocus --sync "$port_dialog" key Down || true
    xdotool mousemove --window "$port_dialog" $((WIDTH - 103)) $((HEIGHT - 23)) click 1 || true
    sleep 1
    return 1
}
wait_for "Connect in the port dialog" connected

# A few seconds of scanning fill the devices table; Start Scan is the first button of the page.
main="$(window "Vantora")"
sleep 2
xdotool windowfocus --sync "$main"
xdotool mousemove --window "$main" 61 181 click 1
sleep 3
xdotool mousemove --window "$main" 61 181 click 1
xdotool mousemove --window "$main" 900 650
sleep 1

mkdir -p "$(dirname "$out")"
# Without the time stamps ImageMagick writes into a PNG, the same pixels make the same file.
import -window "$main" png:- | convert - -define png:exclude-chunks=date,time +set date:create +set date:modify \
    "$out"
echo "Wrote $out"
