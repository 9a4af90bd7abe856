# Sourced by the desktop tests (through x_session.sh, or by itself): a temporary folder $work holding HOME
# and the XDG folders, a bound on the whole test, and at its end no process that the test started.
#
#   waiting_for TEXT        says what the test waits for now; a test that runs out of its bound names it
#   bound_session SECONDS   the test's bound (540 s unless set again: under CTest's 600). Past it the test
#                           says what it was waiting for and ends, with exit status 124 and with everything
#                           it started.
#   end_session_processes   ends every process the test started but its own shell (stop_x_session and the
#                           tests' EXIT traps call it)
#
# Every process the test starts carries KORVANE_TEST_SESSION in its environment, also one that leaves its
# parent (a D-Bus service, a daemon that forks, wineserver): the end of the test finds them by it. The
# Python cases name their waits in the file $KORVANE_WAITING_FOR.
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-desktop.XXXXXX")
export KORVANE_TEST_SESSION=$work KORVANE_WAITING_FOR=$work/waiting
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export LC_ALL=C.UTF-8
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

waiting_for() { printf '%s (from %s)\n' "$*" "$(date -u +%T)" >"$KORVANE_WAITING_FOR"; }

# session_process_state PID: the process's state letter and its parent, or nothing once it is gone.
session_process_state() { { sed "s/.*) //" "/proc/$1/stat" 2>/dev/null || true; } | cut -d" " -f1,2; }

# session_processes PID...: the processes that carry the test's mark, but the test's shell and those given.
# (A subshell of the test's shell that runs no other program shows the shell's first environment, without
# the mark: the watchdog is ended by its PID.)
session_processes() {
  local pid
  for pid in $(grep -lzxF "KORVANE_TEST_SESSION=$work" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
    [[ " $$ $* " == *" $pid "* ]] || echo "$pid"
  done
}

end_session_processes() {
  local round pid state pids left names
  [ -z "$session_watchdog" ] || [ "$session_watchdog" = "$BASHPID" ] || kill "$session_watchdog" 2>/dev/null || true
  for round in left-behind all; do
    pids=()
    for pid in $(session_processes "$BASHPID"); do
      state=$(session_process_state "$pid")
      [ -n "$state" ] && [ "${state% *}" != Z ] || continue
      # First what the test's services and daemons left behind, which may hold the test's output open; then
      # the test's own children (its screen, the program, the filters of its output).
      [ "$round" = all ] || [ "${state#* }" != "$$" ] || continue
      pids+=("$pid")
    done
    [ ${#pids[@]} -gt 0 ] || continue
    if [ "$round" = left-behind ]; then
      names=$(for pid in "${pids[@]}"; do cat "/proc/$pid/comm" 2>/dev/null; done | sort -u | tr '\n' ' ')
      echo "(the test's session left ${#pids[@]} process(es) running, ended now: $names)" >&2
    fi
    kill "${pids[@]}" 2>/dev/null || true
    for _ in $(seq 50); do
      left=()
      for pid in "${pids[@]}"; do
        state=$(session_process_state "$pid")
        [ -z "$state" ] || [ "${state% *}" = Z ] || left+=("$pid")
      done
      [ ${#left[@]} -gt 0 ] || break
      sleep 0.1
    done
    [ ${#left[@]} -eq 0 ] || kill -KILL "${left[@]}" 2>/dev/null || true
  done
}

session_watchdog=""
bound_session() {
  local seconds=$1
  [ -z "$session_watchdog" ] || kill "$session_watchdog" 2>/dev/null || true
  (
    # A read that nothing answers: the bound passes without a process of its own that could be left over.
    read -rt "$seconds" <> <(:) || true
    echo "$(basename "$0"): gave up after $seconds s, waiting for: $(cat "$KORVANE_WAITING_FOR" 2>/dev/null || echo "nothing it had named")" >&2
    kill -TERM $$
    end_session_processes
  ) &
  session_watchdog=$!
}
trap 'exit 124' TERM
waiting_for "the test's first step"
bound_session 540
