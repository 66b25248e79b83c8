#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# With --program only those the program and the simulated dongle need (no
# clang, which only the fuzzer of the test command uses, and no Xvfb, the
# virtual X display of the tests that need the X selection or a window
# manager, nor what those tests run in it).
set -euo pipefail
# The style sheet asks for Arial: without a font of its metrics, wider ones make
# the pages scroll sideways at the window's first size.
# The X library's headers and Qt's X11 extras: the program asks the X server
# where its windows are, on the connection Qt shows them through.
packages=(cmake ninja-build g++ pkg-config qtbase5-dev libqt5serialport5-dev libudev-dev libxcb1-dev libqt5x11extras5-dev
          fonts-liberation)
if [ "${1:-}" != "--program" ]; then
    # The tests give the offscreen screen other sizes through Qt's window system interface.
    packages+=(clang libclang-rt-14-dev qtbase5-private-dev xvfb)
    # A window manager in the virtual display, xprop to see that it has taken
    # the screen, xdotool for the X server's own pointer input and xwininfo
    # (x11-utils) for where the server shows a window.
    packages+=(openbox x11-utils xdotool)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
