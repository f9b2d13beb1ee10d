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

# wait_for SECONDS COMMAND [ARGS...]: runs the command until it succeeds, for
# up to SECONDS (fractions too) by the clock; false if it never did. The one
# way the scripts wait: for a condition, never for a fixed time. That
# something does NOT happen is `wait_for T it_happened && fail ...`.
wait_for() {
    local end
    end=$(($(date +%s%N) + $(awk -v s="$1" 'BEGIN { printf "%.0f", s * 1000000000 }')))
    shift
    until "$@"; do
        [ "$(date +%s%N)" -lt "$end" ] || return 1
        sleep 0.02
    done
}

alive() { local st; st=$(ps -o stat= -p "$1" 2>/dev/null); [ -n "$st" ] && [ "${st#Z}" = "$st" ]; }
gone() { ! alive "$1"; }

# gone_within SECONDS PID: true once the process has ended (zombies count).
gone_within() { wait_for "$1" gone "$2"; }

# exit_status PID: waits for the ended process and sets STATUS to its exit
# status. Never from a subshell such as $(...): only the shell that started
# the process can wait for it, and a subshell forked before that shell took
# note of its end gets no status at all.
exit_status() {
    wait "$1"
    STATUS=$?
}
