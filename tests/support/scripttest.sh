# Shared by the tests of the shell scripts: a count of failures and a bounded poll.
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Polls until the command succeeds. The bound only keeps a broken script from
# hanging the test; no verdict depends on it being long enough.
wait_until() {
    for _ in $(seq 1200); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
