#!/usr/bin/env bash
# window_manager.sh PROGRAM WM: runs the program on a virtual X screen under a real window manager (openbox
# or metacity) and checks with window_manager_cases.py what only a window manager decides: stacking,
# focus and frames. Stacking rules differ between window managers, so the same cases run under both.
set -euo pipefail
program=$(realpath "$1")
wm=$2
here=$(dirname "$(realpath "$0")")
source "$here/x_session.sh"

start_wm() {
  # Default settings for metacity (click to focus, raise on click), kept in memory.
  case "$wm" in
    openbox) openbox --sm-disable ;;
    metacity) GSETTINGS_BACKEND=memory metacity --sm-disable ;;
    # Xfce's window manager reads its settings from xfconfd, which the session bus starts for it.
    xfwm4) xfwm4 --compositor=off --sm-client-disable ;;
    # KWin on X11, as Plasma's X11 session runs it, without compositing (no GPU here).
    kwin_x11) KWIN_COMPOSE=N kwin_x11 --replace ;;
    *) echo "unknown window manager $wm"; return 2 ;;
  esac >"$work/wm.log" 2>&1 &
  wm_pid=$!
}

wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

session() {
  local rc=0 tries=0
  # The screen takes clients once the root can be read; the window manager is there once it names its
  # check window on the root. One that gave up at once (the screen was not ready for it) is started again.
  for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
  start_wm
  for _ in $(seq 200); do
    wm_ready && break
    if ! kill -0 "$wm_pid" 2>/dev/null && [ $((tries += 1)) -lt 3 ]; then
      start_wm
    fi
    sleep 0.1
  done
  wm_ready || { echo "$wm did not start:"; cat "$work/wm.log" "$work/xvfb.log"; return 1; }
  QT_QPA_PLATFORM=xcb "$program" >"$work/program.log" 2>&1 &
  local pid=$!
  /usr/bin/python3 "$here/window_manager_cases.py" "$work" || rc=$?
  if [ $rc -eq 0 ]; then
    close_window "Korvane公式计算器"
    wait_exit "$pid" 10 || { rc=$?; echo "the program ended with exit code $rc"; }
  else
    import -window root "$work/failure.png" 2>/dev/null && cp "$work/failure.png" "${TMPDIR:-/tmp}/korvane-$wm-failure.png" || true
    kill "$pid" 2>/dev/null || true
  fi
  kill "$wm_pid" 2>/dev/null || true
  [ $rc -eq 0 ] || { echo "--- program output"; cat "$work/program.log"; echo "--- $wm output"; cat "$work/wm.log"; }
  return $rc
}
export -f session start_wm wm_ready close_window wait_exit
export program here work wm
dbus-run-session -- bash -c 'set -euo pipefail; session' 2> >(grep -v "Failed to set fd limit" >&2)
