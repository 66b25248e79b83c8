#!/usr/bin/env bash
# Runs a test in a virtual X display of its own, for what the offscreen
# platform lacks (the X selection). A display of its own: tests run side by side.
#   xdisplay.sh <Xvfb> <test> [arguments]
set -euo pipefail
xvfb="$1"
shift
number_file="$(mktemp)"
# Xvfb writes the display's number once it takes clients.
"$xvfb" -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$number_file" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$number_file"' EXIT
for _ in $(seq 300); do
    [ -s "$number_file" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$number_file" ]; then
    echo "Xvfb did not start"
    exit 1
fi
DISPLAY=":$(head -n 1 "$number_file")" QT_QPA_PLATFORM=xcb "$@"
