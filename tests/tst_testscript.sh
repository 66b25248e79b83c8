#!/usr/bin/env bash
# scripts/test.sh and scripts/sanitize.sh with stand-ins for the package check, cmake and ctest:
# a run killed while it builds keeps its folder locked until its build has ended, so a second run
# waits instead of building beside it.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
pids=()
cleanup() {
    local pid
    touch "$work"/*/release 2>/dev/null
    for pid in ${pids[@]+"${pids[@]}"}; do
        kill -- "-$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
. "$root/tests/support/scripttest.sh"

# The scripts work in the folder above their own: a copy, so their build
# folders and locks are the test's.
tree="$work/tree"
mkdir -p "$tree/scripts" "$work/bin"
cp "$root/scripts/test.sh" "$root/scripts/sanitize.sh" "$root/scripts/buildlock.sh" "$tree/scripts/"
: >"$tree/scripts/deps.sh"

# The stand-in cmake: a build of the folder under test records its start and end in the shared
# file and holds until its run's release file exists; every other call does nothing.
cat >"$work/bin/cmake" <<'EOF'
#!/usr/bin/env bash
[ "$1" = --build ] && [ "$2" = "$TEST_FOLDER" ] || exit 0
echo "start $TEST_NAME" >>"$TEST_BUILDS"
for _ in $(seq 1200); do
    [ -e "$TEST_OUT/release" ] && break
    sleep 0.1
done
echo "end $TEST_NAME" >>"$TEST_BUILDS"
EOF
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/bin/ctest"
# No fuzzer build: the compiler check fails.
printf '#!/usr/bin/env bash\nexit 1\n' >"$work/bin/clang++"
chmod +x "$work/bin/"*

# start_run SCRIPT FOLDER NAME: the script in its own process group; sets run_pid and out.
start_run() {
    out="$work/$3"
    mkdir -p "$out"
    TEST_FOLDER="$2" TEST_NAME="$3" TEST_OUT="$out" TEST_BUILDS="$work/builds-$2" PATH="$work/bin:$PATH" \
        setsid bash "$tree/scripts/$1" >"$out/console" 2>&1 &
    run_pid=$!
    pids+=("$run_pid")
}

# A plain kill of the script while it builds; a second run in the same folder.
check_killed_run() {
    local script="$1" folder="$2" waiting="$3" builds="$work/builds-$2"
    : >"$builds"
    start_run "$script" "$folder" "$folder-first"
    local first_pid=$run_pid first_out=$out
    wait_until grep -qx "start $folder-first" "$builds" \
        || { fail "$script: the first run never built: $(cat "$first_out/console")"; return; }
    kill "$first_pid"
    wait "$first_pid" 2>/dev/null
    start_run "$script" "$folder" "$folder-second"
    local second_out=$out
    second_waits_or_builds() {
        grep -qxF "$waiting" "$second_out/console" || grep -q second "$builds"
    }
    # The first run's build is held: the second can only be waiting, or building beside it.
    wait_until second_waits_or_builds \
        || fail "$script: the second run neither waited nor built: $(cat "$second_out/console")"
    grep -q second "$builds" && fail "$script: the second run built while the killed run's build went on"
    touch "$first_out/release" "$second_out/release"
    wait_until grep -qx "end $folder-second" "$builds" \
        || fail "$script: the second run never built after the first one's build: $(cat "$second_out/console")"
    local expected="start $folder-first"$'\n'"end $folder-first"$'\n'"start $folder-second"$'\n'"end $folder-second"
    [ "$(cat "$builds")" = "$expected" ] || fail "$script: builds ran as: $(cat "$builds")"
}

check_killed_run test.sh build-test 'Another test run is using build-test/; waiting for it...'
check_killed_run sanitize.sh build-asan 'Another sanitizer run is using build-asan/; waiting for it...'

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "test.sh and sanitize.sh: a killed run's build keeps the lock"
