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
export work
export KORVANE_TEST_SESSION=$work KORVANE_WAITING_FOR=$work/waiting
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export LC_ALL=C.UTF-8
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

waiting_for() { printf '%s (from %s)\n' "$*" "$(date -u +%T)" >"$KORVANE_WAITING_FOR"; }

# session_process_state PID: the process's state letter and its parent, or nothing once it is gone.
session_process_state() { { sed "s/.*) //" "/proc/$1/stat" 2>/dev/null || true; } | cut -d" " -f1,2; }

# session_processes PID...: the live processes that carry the test's mark, but the test's shell and those
# given. (A subshell of the test's shell that runs no other program shows the shell's first environment,
# without the mark: the watchdog is ended by its PID.)
session_processes() {
  local pid state
  for pid in $(grep -lzxF "KORVANE_TEST_SESSION=$work" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
    [[ " $$ $* " != *" $pid "* ]] || continue
    state=$(session_process_state "$pid")
    [ -z "$state" ] || [ "${state% *}" = Z ] || echo "$pid"
  done
}

# session_descendant PID: whether the process still descends from the test's shell; one that does not
# was left behind by a parent that ended (a D-Bus service after its bus, a daemon that forked).
session_descendant() {
  local pid=$1 state
  while [ "$pid" -gt 1 ]; do
    state=$(session_process_state "$pid")
    [ -n "$state" ] || return 1
    pid=${state#* }
    [ "$pid" != "$$" ] || return 0
  done
  return 1
}

# session_end_processes DESCRIPTION PID...: ends them, forcibly after 5 s.
session_end_processes() {
  local what=$1 pid left
  shift
  [ $# -gt 0 ] || return 0
  [ -z "$what" ] || echo "(the test's session $what: $(for pid in "$@"; do cat "/proc/$pid/comm" 2>/dev/null; done | sort -u | tr '\n' ' '))" >&2
  kill "$@" 2>/dev/null || true
  for _ in $(seq 50); do
    left=($(session_alive "$@"))
    [ ${#left[@]} -gt 0 ] || return 0
    sleep 0.1
  done
  kill -KILL "${left[@]}" 2>/dev/null || true
}
session_alive() {
  local pid state
  for pid in "$@"; do
    state=$(session_process_state "$pid")
    [ -z "$state" ] || [ "${state% *}" = Z ] || echo "$pid"
  done
}

end_session_processes() {
  local pid orphans=() own=() filters=()
  [ -z "$session_watchdog" ] || [ "$session_watchdog" = "$BASHPID" ] || kill "$session_watchdog" 2>/dev/null || true
  # First what the test's services and daemons left behind, which may hold the test's output open.
  for pid in $(session_processes "$BASHPID"); do
    session_descendant "$pid" || orphans+=("$pid")
  done
  session_end_processes "left ${#orphans[@]} process(es) running, ended now" "${orphans[@]}"
  # Then the test's own: its screen, its window manager, the program. A filter of the test's output (one
  # that reads a pipe) ends by itself once what writes into it has ended, with all it has read.
  for pid in $(session_processes "$BASHPID"); do
    if [[ $(readlink "/proc/$pid/fd/0" 2>/dev/null) == pipe:* ]]; then filters+=("$pid"); else own+=("$pid"); fi
  done
  session_end_processes "" "${own[@]}"
  for _ in $(seq 50); do
    [ -n "$(session_alive "${filters[@]}")" ] || break
    sleep 0.1
  done
  session_end_processes "" $(session_alive "${filters[@]}")
}

session_watchdog=""
bound_session() {
  local seconds=$1
  [ -z "$session_watchdog" ] || kill "$session_watchdog" 2>/dev/null || true
  (
    # A read that nothing answers: the bound passes without a process of its own that could be left over.
    read -rt "$seconds" <> <(:) || true
    echo "$(basename "$0"): gave up after $seconds s, waiting for: $(cat "$KORVANE_WAITING_FOR" 2>/dev/null || echo "nothing it had named")" >&2
    kill -TERM $$ 2>/dev/null || true
    end_session_processes
  ) &
  session_watchdog=$!
}
trap 'exit 124' TERM
waiting_for "the test's first step"
bound_session 540
