#!/usr/bin/env bash
# Checks Qt for Windows and the Windows packaging with a small Widgets program (tests/windows/qt_smoke),
# under Wine on a virtual X screen:
#  - run from its unpacked portable archive (so every DLL it needs was collected), Qt reports the windows
#    platform; its always-on-top window carries its Chinese title and _NET_WM_STATE_ABOVE, and the window
#    it owns carries WM_TRANSIENT_FOR naming it;
#  - its setup program installs silently into a fresh Wine prefix (files, Start-menu entry, the entry in
#    the list of programs), and its uninstaller leaves none of them behind.
# Exits non-zero at the first failed check. BUILD_DIR (default: build-windows-smoke) holds what it builds.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build-windows-smoke}"

qt="$(bash "$here/scripts/windows-cmake.sh" "$here/tests/windows/qt_smoke" "$build" | tail -n 1)"
nice -n 19 cmake --build "$build" --parallel "${JOBS:-2}" >/dev/null
convert "$here/assets/korvane.png" -define icon:auto-resize=128,64,48,32,16 "$build/korvane.ico"
version=0.0.0
bash "$here/scripts/package-windows.sh" "$qt" "$build/qt_smoke.exe" "$build/korvane.ico" "$version" "$build" >/dev/null
zip="$build/korvane-$version-win64.zip"
setup="$build/korvane-$version-setup.exe"

failures=0
check() { # check DESCRIPTION COMMAND...: runs the command, reports the outcome
  local what="$1"
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
# Polls a condition until it holds or the deadline (seconds) passes.
wait_for() {
  local seconds="$1"
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
tmp="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] && "$wineserver" -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# A virtual screen of its own.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
wait_for 30 test -s "$tmp/display"
DISPLAY=":$(head -n 1 "$tmp/display")"
export DISPLAY

# A fresh Wine prefix, without the Mono and Gecko installers that a new prefix would offer.
export WINEPREFIX="$tmp/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export WINELOADER="$wine"
"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w

# The portable archive, unpacked where it was never built.
mkdir -p "$tmp/portable"
unzip -q "$zip" -d "$tmp/portable"
out="$tmp/smoke.out"
"$wine" "$tmp/portable/korvane-$version/qt_smoke.exe" >"$out" 2>"$tmp/smoke.err" &
# A Windows program's standard output ends its lines with CR LF.
wait_for 120 grep -q $'^state=shown\r\\?$' "$out" || { cat "$out" "$tmp/smoke.err" >&2; echo "FAILED: the program did not show its windows" >&2; exit 1; }
value() { tr -d '\r' <"$out" | sed -n "s/^$1=//p"; }
check "Qt runs on the windows platform (got: $(value platform))" test "$(value platform)" = windows
echo "fonts: 宋体 drawn with $(value song); interface: $(value interface)"
check "a Song face stands in for 宋体 and has its Chinese characters" test "$(value song_draws_chinese)" = yes

export LC_ALL=C.UTF-8
x_window() { xdotool search --name "^$1\$" 2>/dev/null | head -n 1; }
wait_for 30 test -n "$(x_window 'Korvane公式计算器')" || true
top="$(x_window 'Korvane公式计算器')"
owned="$(x_window '记事本')"
check "the window with the Chinese title is on the X server" test -n "$top"
check "the owned window is on the X server" test -n "$owned"
if [ -n "$top" ]; then
  check "its _NET_WM_NAME is the Chinese title" \
    bash -c "xprop -id $top _NET_WM_NAME | grep -qF '= \"Korvane公式计算器\"'"
  check "it is always on top (_NET_WM_STATE_ABOVE)" \
    bash -c "xprop -id $top _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE"
fi
if [ -n "$top" ] && [ -n "$owned" ]; then
  check "the owned window names its owner (WM_TRANSIENT_FOR)" \
    bash -c "[ \$(( \$(xprop -id $owned WM_TRANSIENT_FOR | sed -n 's/.*window id # //p') )) -eq $top ]"
fi
"$wineserver" -k
"$wineserver" -w

# The setup program, silently. Wine's user is an administrator, so it installs for the machine.
drive="$WINEPREFIX/drive_c"
folder="$drive/Program Files/Korvane"
entry="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Korvane公式计算器.lnk"
key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane'
"$wine" "$setup" /S
"$wineserver" -w
check "setup installs the program" test -f "$folder/qt_smoke.exe"
check "setup installs Qt's platform plugin" test -f "$folder/plugins/platforms/qwindows.dll"
check "setup installs the files of the portable archive" \
  diff <(cd "$tmp/portable/korvane-$version" && find . -type f | sort) \
       <(cd "$folder" && find . -type f ! -name uninstall.exe | sort)
check "setup adds the Start-menu entry" test -f "$entry"
# regedit exports in UTF-16 (reg's console output would depend on the locale's code page).
exported_name() {
  "$wine" regedit /E 'C:\uninstall-entry.reg' "$key" && "$wineserver" -w
  iconv -f UTF-16 -t UTF-8 "$drive/uninstall-entry.reg" | sed -n 's/^"DisplayName"="\(.*\)"\r\{0,1\}$/\1/p'
}
check "setup adds the program to the list of programs" test "$(exported_name)" = "Korvane公式计算器"
rm -f "$drive/uninstall-entry.reg"

# The uninstaller copies itself away and runs from the copy: wait until its work is done.
"$wine" "$folder/uninstall.exe" /S
"$wineserver" -w
check "the uninstaller removes the program's folder" test ! -e "$folder"
check "the uninstaller removes the Start-menu entry" test ! -e "$entry"
check "the uninstaller removes the program from the list of programs" \
  bash -c "! '$wine' reg query '$key' >/dev/null 2>&1"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all checks passed"
