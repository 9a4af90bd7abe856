# Sourced by the desktop tests: a temporary HOME and XDG_RUNTIME_DIR, a virtual X screen of its own, and
# `stop_x_session` to end it. Needs Xvfb; the caller sets `set -euo pipefail`.
# Every wait polls for its condition with a generous bound: on a busy machine each step can take seconds.
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-desktop.XXXXXX")
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export LC_ALL=C.UTF-8
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

stop_x_session() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap stop_x_session EXIT

# start_window_manager COMMAND...: starts a window manager on the screen and waits until it names its
# check window on the root. One that gave up at once (the screen was not ready for it on a busy machine)
# is started again, three starts at most. Sets wm_pid; the output goes to $work/wm.log.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
start_window_manager() {
  local starts=1
  # The screen takes clients once the root can be read.
  for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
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
  timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" windowfocus --sync
  xdotool key Escape
}

# wait_exit PID SECONDS: waits for the program to end and gives its exit code (124 when it did not end).
wait_exit() {
  local pid=$1
  for _ in $(seq $(($2 * 10))); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" && return 0 || return $?; }
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  return 124
}
