#!/usr/bin/env bash
# no_display.sh PROGRAM: without a display, or with a platform plugin that cannot start, the program says
# so in one line on standard error, in Chinese and English, and ends with exit status 255 instead of
# letting Qt abort it. Where X11 can be reached but the player's GDK_BACKEND names a platform that cannot,
# the program comes up on X11 (on a virtual screen without a window manager) with Qt's GTK theme.
set -euo pipefail
program=$(realpath "$1")
source "$(dirname "$(realpath "$0")")/x_session.sh"

# An X display number that no server serves here.
free=4000
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done

# comes_up PID: the table window is shown, with GTK loaded by Qt's GTK theme (which setup-tests.sh
# installs: without it the row would pass with or without GTK's platform), and the program ends with
# exit status 0 when it is closed.
comes_up() {
  local pid=$1
  local status=0
  waiting_for "the table window to be shown, or the program to end"
  until xdotool search --onlyvisible --name "^Korvane公式计算器\$" >/dev/null 2>&1 </dev/null; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" || status=$?
      echo "it ended with exit status $status before it showed a window"
      return 1
    fi
    sleep 0.1
  done
  grep -q "libgtk-3" "/proc/$pid/maps" || { echo "Qt's GTK theme did not load GTK (is qt6-gtk-platformtheme installed?)"; kill "$pid"; return 1; }
  close_window "Korvane公式计算器" </dev/null
  wait_exit "$pid" 30 || { status=$?; echo "closed, it ended with exit status $status"; return 1; }
}

failed=0
# what | what happens: 255 (the line, exit status 255) or x11 (comes up on X11) | environment (DISPLAY and
# WAYLAND_DISPLAY are unset unless given here)
while IFS='|' read -r what outcome environment; do
  rc=0
  # A start that ends by itself is bounded here; one that comes up by comes_up's waits.
  bound=(timeout 120)
  [ "$outcome" != x11 ] || bound=()
  # shellcheck disable=SC2086 # the environment is a list of words
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u GDK_BACKEND $environment "${bound[@]}" "$program" \
    >"$work/out" 2>"$work/err" </dev/null &
  pid=$!
  if [ "$outcome" = x11 ]; then
    comes_up "$pid" >"$work/failure" || rc=$?
    if [ $rc -ne 0 ]; then
      echo "FAIL: $what: $(cat "$work/failure"); standard error:"
      cat "$work/err" "$work/out"
      failed=1
    else
      echo "ok: $what: came up on X11"
    fi
    continue
  fi
  waiting_for "the program to end: $what"
  wait "$pid" || rc=$?
  if [ $rc -ne 255 ] || [ "$(wc -l <"$work/err")" -ne 1 ] || [ -s "$work/out" ] \
     || ! grep -q "无法启动：连接不到显示器" "$work/err" || ! grep -q "Cannot start: no display could be reached" "$work/err"; then
    echo "FAIL: $what: exit status $rc, standard error:"
    cat "$work/err" "$work/out"
    failed=1
  else
    echo "ok: $what: $(cat "$work/err")"
  fi
done <<CASES
no DISPLAY, Qt's default platform|255|
no DISPLAY, X11 asked for|255|QT_QPA_PLATFORM=xcb
a DISPLAY that no X server serves|255|QT_QPA_PLATFORM=xcb DISPLAY=:$free
a platform plugin that does not exist|255|QT_QPA_PLATFORM=no-such-platform
Wayland asked for without a compositor|255|QT_QPA_PLATFORM=wayland XDG_RUNTIME_DIR=$work
a Wayland session without its compositor, nothing asked for|255|WAYLAND_DISPLAY=wayland-gone XDG_RUNTIME_DIR=$work
a Wayland display named without XDG_RUNTIME_DIR, nothing asked for|255|-u XDG_RUNTIME_DIR WAYLAND_DISPLAY=wayland-0
a Wayland display named by a path that no compositor serves|255|WAYLAND_DISPLAY=$work/wayland-gone
GTK sent to Wayland on GNOME on X11|x11|DISPLAY=$DISPLAY XDG_CURRENT_DESKTOP=GNOME GDK_BACKEND=wayland
GTK sent to Wayland, whose display is named but not served|x11|DISPLAY=$DISPLAY XDG_CURRENT_DESKTOP=GNOME GDK_BACKEND=wayland WAYLAND_DISPLAY=wayland-gone XDG_RUNTIME_DIR=$work
CASES
exit $failed
