#!/usr/bin/env bash
# Runs a test in a virtual X display of its own, for what the offscreen
# platform lacks (the X selection, a window manager's ways). A display of its
# own: tests run side by side.
#   xdisplay.sh [--window-manager] <Xvfb> <test> [arguments]
# With --window-manager, openbox runs in the display and has taken the screen
# before the test starts; the test learns from TEST_WINDOW_MANAGER that it
# asked for one ("openbox", or "missing" when it could not be started).
set -euo pipefail
manager=""
if [ "${1:-}" = "--window-manager" ]; then
    manager="openbox"
    shift
fi
xvfb="$1"
shift
number_file="$(mktemp)"
manager_pid=""
# Xvfb writes the display's number once it takes clients.
"$xvfb" -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$number_file" 2>/dev/null &
server=$!
stop() {
    if [ -n "$manager_pid" ]; then
        kill "$manager_pid" 2>/dev/null || true
        wait "$manager_pid" 2>/dev/null || true
    fi
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -f "$number_file"
}
trap stop EXIT
for _ in $(seq 300); do
    [ -s "$number_file" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$number_file" ]; then
    echo "Xvfb did not start"
    exit 1
fi
export DISPLAY=":$(head -n 1 "$number_file")"
if [ -n "$manager" ]; then
    TEST_WINDOW_MANAGER="missing"
    if command -v openbox >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1; then
        openbox --sm-disable >/dev/null 2>&1 &
        manager_pid=$!
        # A manager that follows the window manager conventions names its
        # check window on the root once it has taken the screen.
        for _ in $(seq 300); do
            if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
                TEST_WINDOW_MANAGER="$manager"
                break
            fi
            kill -0 "$manager_pid" 2>/dev/null || break
            sleep 0.1
        done
    fi
    export TEST_WINDOW_MANAGER
fi
QT_QPA_PLATFORM=xcb "$@"
