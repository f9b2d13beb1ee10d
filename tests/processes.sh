# Helpers for test scripts that start processes, sourced by them. Every pid
# added to STARTED is killed when the script ends, and WORK is removed.

STARTED=()
cleanup() {
    for p in "${STARTED[@]}"; do
        kill -9 "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    rm -rf "$WORK"
}
trap cleanup EXIT

# gone_within SECONDS PID: true once the process has ended (zombies count).
gone_within() {
    local t=0 st limit=$(($1 * 50))
    while [ $t -lt $limit ]; do
        st=$(ps -o stat= -p "$2" 2>/dev/null)
        case "$st" in "" | Z*) return 0 ;; esac
        sleep 0.02
        t=$((t + 1))
    done
    return 1
}

alive() { local st; st=$(ps -o stat= -p "$1" 2>/dev/null); [ -n "$st" ] && [ "${st#Z}" = "$st" ]; }

# exit_code PID: waits for the ended process and prints its status.
exit_code() {
    wait "$1"
    echo $?
}
