#!/usr/bin/env bash
# no_display.sh PROGRAM: without a display, or with a platform plugin that cannot start, the program says
# so in one line on standard error, in Chinese and English, and ends with exit status 255 instead of
# letting Qt abort it.
set -euo pipefail
program=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-no-display.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work LC_ALL=C.UTF-8

# An X display number that no server serves here.
free=4000
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done

failed=0
# what | environment (DISPLAY and WAYLAND_DISPLAY are unset unless given here)
while IFS='|' read -r what environment; do
  rc=0
  # shellcheck disable=SC2086 # the environment is a list of words
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $environment timeout 120 "$program" \
    >"$work/out" 2>"$work/err" </dev/null || rc=$?
  if [ $rc -ne 255 ] || [ "$(wc -l <"$work/err")" -ne 1 ] || [ -s "$work/out" ] \
     || ! grep -q "无法启动：连接不到显示器" "$work/err" || ! grep -q "Cannot start: no display could be reached" "$work/err"; then
    echo "FAIL: $what: exit status $rc, standard error:"
    cat "$work/err" "$work/out"
    failed=1
  else
    echo "ok: $what: $(cat "$work/err")"
  fi
done <<CASES
no DISPLAY, Qt's default platform|
no DISPLAY, X11 asked for|QT_QPA_PLATFORM=xcb
a DISPLAY that no X server serves|QT_QPA_PLATFORM=xcb DISPLAY=:$free
a platform plugin that does not exist|QT_QPA_PLATFORM=no-such-platform
Wayland asked for without a compositor|QT_QPA_PLATFORM=wayland XDG_RUNTIME_DIR=$work
a Wayland session without its compositor, nothing asked for|WAYLAND_DISPLAY=wayland-gone XDG_RUNTIME_DIR=$work
a Wayland display named without XDG_RUNTIME_DIR, nothing asked for|-u XDG_RUNTIME_DIR WAYLAND_DISPLAY=wayland-0
a Wayland display named by a path that no compositor serves|WAYLAND_DISPLAY=$work/wayland-gone
CASES
exit $failed
