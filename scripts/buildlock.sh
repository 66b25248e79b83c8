# Sourced by test.sh and sanitize.sh.
# Two runs at once in one checkout would build in the same folders and damage them: a second run
# waits for the first. The builds inherit the lock's descriptor (9), so a build left running when
# the script is killed still holds the lock until it ends; what runs tests closes the descriptor
# (9>&-), so nothing a test leaves running can keep the lock.
# hold_build_lock FOLDER LOCK-NAME RUN-NAME
hold_build_lock() {
    mkdir -p "$1"
    exec 9>"$1/.$2-lock"
    if ! flock -n 9; then
        echo "Another $3 run is using $1/; waiting for it..."
        flock 9
    fi
}
