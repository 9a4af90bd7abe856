#!/usr/bin/env bash
# window_manager.sh PROGRAM WM: runs the program on a virtual X screen under a real window manager (openbox,
# metacity, xfwm4 or kwin_x11) and checks with window_manager_cases.py what only a window manager decides:
# stacking, focus and frames. Stacking rules differ between window managers, so the same cases run under
# each of them.
set -euo pipefail
program=$(realpath "$1")
wm=$2
here=$(dirname "$(realpath "$0")")
source "$here/x_session.sh"

session() {
  local rc=0
  case "$wm" in
    openbox) start_window_manager openbox --sm-disable ;;
    # Default settings for metacity (click to focus, raise on click), kept in memory.
    metacity) start_window_manager env GSETTINGS_BACKEND=memory metacity --sm-disable ;;
    # Xfce's window manager reads its settings from xfconfd, which the session bus starts for it.
    xfwm4) start_window_manager xfwm4 --compositor=off --sm-client-disable ;;
    # KWin on X11, as Plasma's X11 session runs it, without compositing (no GPU here).
    kwin_x11) start_window_manager env KWIN_COMPOSE=N kwin_x11 --replace ;;
    *) echo "unknown window manager $wm"; return 2 ;;
  esac
  QT_QPA_PLATFORM=xcb "$program" >"$work/program.log" 2>&1 &
  local pid=$!
  /usr/bin/python3 "$here/window_manager_cases.py" "$work" "$wm" || rc=$?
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
export -f session start_window_manager wm_ready close_window wait_exit
export program here work wm
dbus-run-session -- bash -c 'set -euo pipefail; session' 2> >(grep -v "Failed to set fd limit" >&2)
