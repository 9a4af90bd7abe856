# Sourced by the desktop tests: the test's session (test_session.sh: a temporary HOME and XDG_RUNTIME_DIR
# in $work, a bound on the test, no process left behind), a virtual X screen of its own, and
# `stop_x_session` to end both. Needs Xvfb; the caller sets `set -euo pipefail`.
# Every wait polls for its condition with a generous bound: on a busy machine each step can take seconds.
x_session_here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source "$x_session_here/test_session.sh"
source "$x_session_here/../../scripts/lib/virtual-screen.sh"

waiting_for "the virtual screen to start"
start_virtual_screen "$work" || exit 1

stop_x_session() {
  end_session_processes
  stop_virtual_screen
  rm -rf "$work"
}
trap stop_x_session EXIT

# start_window_manager COMMAND...: starts a window manager on the screen and waits until it names its
# check window on the root. One that gave up at once (the screen was not ready for it on a busy machine)
# is started again, three starts at most. Sets wm_pid; the output goes to $work/wm.log.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
start_window_manager() {
  local starts=1
  waiting_for "the screen to take clients, for $*"
  # The screen takes clients once the root can be read.
  for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
  waiting_for "$* to name its check window on the root (_NET_SUPPORTING_WM_CHECK)"
  "$@" >>"$work/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 200); do
    wm_ready && return 0
    if ! kill -0 "$wm_pid" 2>/dev/null && [ "$starts" -lt 3 ]; then
      starts=$((starts + 1))
      "$@" >>"$work/wm.log" 2>&1 &
      wm_pid=$!
    fi
    sleep 0.1
  done
  wm_ready && return 0
  echo "$* did not start:"
  cat "$work/wm.log" "$work/xvfb.log"
  return 1
}

# close_window TITLE: gives the window the keyboard and presses Esc in it, as the user would to close it.
# Only a mapped window can take the focus: Qt names its window before it maps it.
close_window() {
  waiting_for "the window \"$1\" to be shown and take the focus, to close it with Esc"
  timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" windowfocus --sync
  xdotool key Escape
}

# wait_exit PID SECONDS: waits for the program to end and gives its exit code (124 when it did not end).
wait_exit() {
  waiting_for "the program (PID $1) to end"
  local pid=$1
  for _ in $(seq $(($2 * 10))); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" && return 0 || return $?; }
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  return 124
}
# The tests run their session in a shell of its own (under dbus-run-session): these go with it.
export -f waiting_for start_window_manager wm_ready close_window wait_exit
