#!/usr/bin/env bash
# scripts/run.sh without a display: a stand-in program records what it was
# given, a fake /dev says whether a USB dongle is attached, and the real
# simulated dongle is started. Stand-ins for the package check and for cmake
# record what would be installed and built. With a build folder of the program,
# the real cmake shows that a configure and build with nothing changed do nothing.
# Usage: tst_runscript.sh <simdongle binary> [<cmake> <build folder> <generator>]
set -uo pipefail
simdongle="$1"
real_cmake="${2-}"
build_folder="${3-}"
generator="${4-}"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
. "$root/tests/support/scripttest.sh"

# run.sh works in the folder above its own: a copy, so that its build/ (and
# the lock in it) is the test's, not the source tree's.
tree="$work/tree"
mkdir -p "$tree/scripts"
cp "$root/scripts/run.sh" "$tree/scripts/"

# The stand-in program: its arguments, the ports offered, whether the offered
# port exists, and the simulated dongle running beside it (a child of run.sh).
cat >"$work/program" <<'EOF'
#!/usr/bin/env bash
out="$RUN_TEST_OUT"
printf '%s\n' "$@" >"$out/args"
printf '%s' "${VANTORA_EXTRA_PORTS-unset}" >"$out/ports"
port="${VANTORA_EXTRA_PORTS##*:}"
if [ -e "$port" ]; then echo yes >"$out/port-exists"; else echo no >"$out/port-exists"; fi
for stat in /proc/[0-9]*/stat; do
    { read -r pid comm _ ppid _ <"$stat"; } 2>/dev/null || continue
    [ "$ppid" = "$PPID" ] && [ "$comm" = "(simdongle)" ] && echo "$pid"
done >"$out/simdongle-pid"
touch "$out/started"
[ -n "${RUN_TEST_WAIT-}" ] && sleep 30
# Held until the test lets it end.
if [ -n "${RUN_TEST_HOLD-}" ]; then
    for _ in $(seq 1200); do
        [ -e "$out/quit" ] && break
        sleep 0.1
    done
fi
exit 3
EOF
chmod +x "$work/program"

# What run.sh would install and build, one line per call.
cat >"$work/deps" <<'EOF'
printf '%s\n' "$*" >>"$RUN_TEST_OUT/deps"
EOF
# With RUN_TEST_BUILDS, each configure and build also goes into that file shared
# by the cases, and the build holds until the test releases it.
cat >"$work/cmake" <<'EOF'
#!/usr/bin/env bash
printf '%s\n' "$*" >>"$RUN_TEST_OUT/cmake"
[ -n "${RUN_TEST_BUILDS-}" ] || exit 0
name="$(basename "$RUN_TEST_OUT")"
if [ "$1" != --build ]; then
    echo "configure $name" >>"$RUN_TEST_BUILDS"
    exit 0
fi
echo "start $name" >>"$RUN_TEST_BUILDS"
for _ in $(seq 1200); do
    [ -e "$RUN_TEST_OUT/release" ] && break
    sleep 0.1
done
echo "end $name" >>"$RUN_TEST_BUILDS"
EOF
chmod +x "$work/cmake"

# run_case NAME DEV-ENTRIES ARGS...: runs run.sh in its own process group, with
# SIGINT as a terminal would give it (a background job here starts with it ignored).
run_case() {
    local name="$1" entries="$2"
    shift 2
    out="$work/$name"
    mkdir -p "$out/dev"
    for entry in $entries; do touch "$out/dev/$entry"; done
    RUN_TEST_OUT="$out" RUN_TEST_HOLD="${RUN_TEST_HOLD-}" \
        VANTORA_RUN_BUILD="${RUN_TEST_BUILD:-0}" VANTORA_RUN_DEV="$out/dev" \
        VANTORA_RUN_DEPS="$work/deps" VANTORA_RUN_CMAKE="$work/cmake" \
        VANTORA_RUN_PROGRAM="$work/program" VANTORA_RUN_SIMDONGLE="$simdongle" \
        setsid env --default-signal=INT bash "$tree/scripts/run.sh" "$@" >"$out/console" 2>&1 &
    run_pid=$!
}

finish_case() {
    wait "$run_pid"
    status=$?
}

expect_simdongle_gone() {
    local pid
    pid="$(cat "$out/simdongle-pid" 2>/dev/null)"
    if [ -z "$pid" ]; then
        fail "$1: no simulated dongle ran beside the program"
    elif kill -0 "$pid" 2>/dev/null; then
        fail "$1: the simulated dongle ($pid) outlived the program"
        kill "$pid"
    fi
}

# No USB port: the simulated dongle is offered, arguments pass, the exit
# status is the program's, nothing is left running.
run_case nodongle "ttyS0 ttyS1" --style fusion
finish_case
[ "$status" = 3 ] || fail "nodongle: exit status $status, not the program's 3"
grep -qx 'No dongle found: a simulated dongle is offered on /dev/pts/[0-9]*\.' "$out/console" \
    || fail "nodongle: console said: $(cat "$out/console")"
[ "$(cat "$out/args")" = $'--style\nfusion' ] || fail "nodongle: program got: $(cat "$out/args")"
grep -qx '/dev/pts/[0-9]*' "$out/ports" || fail "nodongle: ports offered: $(cat "$out/ports")"
[ "$(cat "$out/port-exists")" = yes ] || fail "nodongle: the offered port did not exist while the program ran"
expect_simdongle_gone nodongle

# A USB dongle attached: nothing but the program, as before.
for entry in ttyUSB0 ttyACM3; do
    run_case "dongle-$entry" "ttyS0 $entry" -x
    finish_case
    [ "$status" = 3 ] || fail "dongle-$entry: exit status $status"
    [ ! -s "$out/console" ] || fail "dongle-$entry: console said: $(cat "$out/console")"
    [ "$(cat "$out/ports")" = unset ] || fail "dongle-$entry: ports offered: $(cat "$out/ports")"
    [ ! -s "$out/simdongle-pid" ] || fail "dongle-$entry: a simulated dongle was started"
    [ "$(cat "$out/args")" = "-x" ] || fail "dongle-$entry: program got: $(cat "$out/args")"
done

# --simulated with a dongle attached: offered beside it, the flag not passed on.
run_case simulated "ttyUSB0" one --simulated two
finish_case
grep -qx 'A simulated dongle is offered on /dev/pts/[0-9]*\.' "$out/console" \
    || fail "simulated: console said: $(cat "$out/console")"
[ "$(cat "$out/args")" = $'one\ntwo' ] || fail "simulated: program got: $(cat "$out/args")"
expect_simdongle_gone simulated

# The first command builds the program and the simulated dongle only, and says
# so; the packages it asks for are the program's (no compiler for the fuzzer).
RUN_TEST_BUILD=1 run_case build "ttyUSB0" -x
finish_case
[ "$status" = 3 ] || fail "build: exit status $status: $(cat "$out/console")"
[ "$(cat "$out/deps" 2>/dev/null)" = "--program" ] || fail "build: packages asked for: $(cat "$out/deps" 2>/dev/null)"
expected_cmake=$'-S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo\n--build build --parallel --target vantora simdongle'
[ "$(cat "$out/cmake" 2>/dev/null)" = "$expected_cmake" ] || fail "build: cmake ran as: $(cat "$out/cmake" 2>/dev/null)"
grep -q '^Building the program and the simulated dongle' "$out/console" \
    || fail "build: console said: $(cat "$out/console")"
[ "$(cat "$out/args")" = "-x" ] || fail "build: program got: $(cat "$out/args")"
# The targets it names are the program's and the simulated dongle's.
grep -q '^add_executable(vantora ' "$root/main/CMakeLists.txt" || fail "build: no target vantora"
grep -q '^ *add_executable(simdongle ' "$root/tests/CMakeLists.txt" || fail "build: no target simdongle"

# Two starts in one folder: the second waits until the first one's build has
# ended, and says so; it does not wait for the first one's program.
export RUN_TEST_BUILDS="$work/builds"
: >"$RUN_TEST_BUILDS"
RUN_TEST_BUILD=1 RUN_TEST_HOLD=1 run_case first "ttyUSB0"
first_pid=$run_pid
first_out="$out"
wait_until grep -qx "start first" "$RUN_TEST_BUILDS" \
    || fail "lock: the first start never built: $(cat "$first_out/console")"
RUN_TEST_BUILD=1 RUN_TEST_HOLD=1 run_case second "ttyUSB0"
second_pid=$run_pid
second_out="$out"
waiting='Another start is building the program; waiting for it...'
second_waits_or_builds() {
    grep -qxF "$waiting" "$second_out/console" || grep -q second "$RUN_TEST_BUILDS"
}
# The first build is held: the second start can only be waiting, or building beside it.
wait_until second_waits_or_builds \
    || fail "lock: the second start neither waited nor built: $(cat "$second_out/console")"
grep -q second "$RUN_TEST_BUILDS" && fail "lock: the second start built during the first one's build"
grep -qxF "$waiting" "$second_out/console" \
    || fail "lock: the second start did not say it waits: $(cat "$second_out/console")"
touch "$first_out/release" "$second_out/release"
wait_until test -e "$second_out/started" \
    || fail "lock: the second start's program did not start while the first one's ran"
touch "$first_out/quit" "$second_out/quit"
wait "$first_pid"
wait "$second_pid"
expected_builds=$'configure first\nstart first\nend first\nconfigure second\nstart second\nend second'
[ "$(cat "$RUN_TEST_BUILDS")" = "$expected_builds" ] || fail "lock: builds ran as: $(cat "$RUN_TEST_BUILDS")"
unset RUN_TEST_BUILDS

# The real cmake on a build folder of the program: once it is up to date, a
# configure as run.sh does on every start and a build find nothing to do.
if [ -z "$build_folder" ]; then
    echo "no build folder given: a configure and build with nothing changed is not tried"
elif [ "$generator" != Ninja ]; then
    echo "not a Ninja build folder: a configure and build with nothing changed is not tried"
else
    steps="$work/steps"
    mkdir -p "$steps"
    # Two runs of the suite at once on one build folder take turns here.
    exec 8>"$build_folder/.tst_runscript-lock"
    flock 8
    for round in 1 2; do
        "$real_cmake" -S "$root" -B "$build_folder" >"$steps/configure-$round" 2>&1 \
            || fail "nothing changed: configure $round failed: $(cat "$steps/configure-$round")"
        "$real_cmake" --build "$build_folder" --target vantora simdongle >"$steps/build-$round" 2>&1 \
            || fail "nothing changed: build $round failed: $(cat "$steps/build-$round")"
    done
    exec 8>&-
    grep -qx 'ninja: no work to do.' "$steps/build-2" \
        || fail "nothing changed: the second configure and build did: $(cat "$steps/build-2")"
fi

# Ctrl-C while the program runs: the whole process group gets SIGINT, and the
# simulated dongle (which ignores it in the background) is stopped all the same.
RUN_TEST_WAIT=1
export RUN_TEST_WAIT
run_case ctrlc ""
for _ in $(seq 1200); do
    [ -e "$out/started" ] && break
    sleep 0.1
done
if [ -e "$out/started" ]; then
    kill -INT -- "-$run_pid"
    finish_case
    [ "$status" = 130 ] || fail "ctrlc: exit status $status, not 130"
    expect_simdongle_gone ctrlc
else
    fail "ctrlc: the program never started: $(cat "$out/console")"
    kill -- "-$run_pid"
fi
unset RUN_TEST_WAIT

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "run.sh: all cases passed"
