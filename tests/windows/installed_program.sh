#!/usr/bin/env bash
# installed_program.sh SETUP.exe [ZIP]: the Windows program as a player gets it, under Wine on a virtual X
# screen with a window manager (openbox), in a fresh Wine prefix. The portable zip, unpacked into a folder
# of its own, must run from there (every DLL and plugin it needs was packed) and show its table window. The
# setup runs silently (/S) and adds the program, its Start-menu entry and its entry in the list of programs;
# 宋体, the guides' face, must come out as a face with their characters (tests/windows/font_check.c); the
# program is started from its Start-menu entry; installed_program_cases.py reads its windows from the X server (Wine's
# windows are X windows) and keeps notes through the notepad's real dialogs, GBK notes written by another
# program, a note another Windows program holds without sharing or locks, and a note saved again and again
# while another program opens every file of the notes folder as a scanner does (tests/windows/hold_file.c); then the
# guides' text must end above their buttons at 96 and 144 dots per inch; the program gets a random walk of
# clicks, keys and typing; then the uninstaller runs silently and nothing of
# the program may be left in the prefix.
set -euo pipefail
setup=$(realpath "$1")
zip=${2:+$(realpath "$2")}
here=$(dirname "$(realpath "$0")")
desktop="$here/../desktop"
source "$desktop/x_session.sh"
source "$here/../../scripts/lib/wine-session.sh"
bound_session 1200

# Nothing of the caller's Wine session: the installed program finds its DLLs in its own folder.
unset WINEPATH
wm_pid=""
end_session() {
  [ -d "${WINEPREFIX:-}" ] && "$wineserver" -k 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  stop_x_session
}
trap end_session EXIT

# The other Windows program, which holds a note without sharing it; and a font check through GDI, which
# draws the program's text on Windows.
x86_64-w64-mingw32-gcc-posix -municode -O2 -o "$work/hold_file.exe" "$here/hold_file.c"
x86_64-w64-mingw32-gcc-posix -municode -O2 -o "$work/font_check.exe" "$here/font_check.c" -lgdi32

# openbox manages the windows, as a window manager does for Wine on a Linux desktop.
start_window_manager openbox --sm-disable

waiting_for "a new Wine prefix"
new_wine_prefix "$work/prefix"
# Wine has no SimSun, the face a Chinese setup's dialogs and the guides name: Debian's Song face stands in
# for it, as a player's prefix needs it too (docs/windows.md, "What Wine cannot show"). Without it the setup's
# Chinese texts are empty boxes; the program itself finds a Chinese face through Qt either way.
for face in SimSun 宋体; do
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d 'AR PL UMing CN' /f >/dev/null 2>&1
done
"$wineserver" -w
drive="$WINEPREFIX/drive_c"
# The face that 宋体, the guides' face, comes out as has the guides' characters (the titles' and the
# traditional ones): they are drawn, not empty boxes.
song=$("$wine" "$work/font_check.exe" 宋体 "Korvane角度说明（简体）角度說明（繁體）力度屏" | tr -d '\r') \
  || { echo "FAIL: 宋体 comes out as a face without the guides' characters ($song: face, characters missing)"; exit 1; }
echo "ok: 宋体 is drawn with ${song% *}, which has the guides' characters"

# The portable zip, unpacked where it was never built, runs with what it holds: its table window comes up
# (on the windows platform, the only one packed), and Esc ends it.
if [ -n "$zip" ]; then
  mkdir "$work/portable"
  unzip -q "$zip" -d "$work/portable"
  portable=$(find "$work/portable" -maxdepth 2 -name korvane.exe)
  "$wine" "$portable" >"$work/portable.log" 2>&1 &
  portable_pid=$!
  close_window "Korvane公式计算器" || { echo "FAIL: the program from the zip showed no table window"; cat "$work/portable.log"; exit 1; }
  wait_exit "$portable_pid" 60 || { echo "FAIL: the program from the zip did not end with exit code 0"; cat "$work/portable.log"; exit 1; }
  "$wineserver" -w
  echo "ok: the zip, unpacked into a folder of its own, runs and ends with its table window"
fi

# The setup, silently. Wine's user is an administrator, so it installs for the machine.
"$wine" "$setup" /S
"$wineserver" -w
folder="$drive/Program Files/Korvane"
entry="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Korvane公式计算器.lnk"
[ -f "$folder/korvane.exe" ] || { echo "FAIL: the setup did not install korvane.exe"; exit 1; }
[ -f "$entry" ] || { echo "FAIL: the setup made no Start-menu entry"; exit 1; }
key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane'
# regedit exports in UTF-16 (reg's console output would depend on the locale's code page).
"$wine" regedit /E 'C:\uninstall-entry.reg' "$key"
"$wineserver" -w
listed=$(iconv -f UTF-16 -t UTF-8 "$drive/uninstall-entry.reg" | sed -n 's/^"DisplayName"="\(.*\)"\r\{0,1\}$/\1/p')
size=$(iconv -f UTF-16 -t UTF-8 "$drive/uninstall-entry.reg" | sed -n 's/^"EstimatedSize"=dword:\([0-9a-f]*\)\r\{0,1\}$/\1/p')
rm -f "$drive/uninstall-entry.reg"
[ "$listed" = "Korvane公式计算器" ] || { echo "FAIL: the list of programs names it \"$listed\", not Korvane公式计算器"; exit 1; }
# Its size in KiB, as the installed folder holds it (within a few KiB for blocks and the entry itself).
installed_kib=$(du -sk --apparent-size "$folder" | cut -f1)
[ -n "$size" ] && [ $(( 16#$size )) -gt $((installed_kib * 9 / 10)) ] && [ $(( 16#$size )) -lt $((installed_kib * 11 / 10)) ] \
  || { echo "FAIL: the list of programs gives its size as \"${size:-nothing}\" KiB, the folder holds $installed_kib KiB"; exit 1; }
echo "ok: the setup installed the program, its Start-menu entry and its entry in the list of programs, with its size"

# Started as the Start menu starts it: the shell opens the entry.
"$wine" start 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Korvane公式计算器.lnk' >"$work/program.log" 2>&1
mkdir -p "$drive/notes"
rc=0
/usr/bin/python3 "$here/installed_program_cases.py" "$work" "$drive/notes" || rc=$?
if [ $rc -ne 0 ]; then
  import -window root "${TMPDIR:-/tmp}/korvane-wine-failure.png" 2>/dev/null || true
  echo "(the screen at the failure: ${TMPDIR:-/tmp}/korvane-wine-failure.png)"
  cat "$work/program.log"
  exit $rc
fi
"$wineserver" -w

# Both guides' text ends above their buttons at 96 and at 144 dots per inch, whatever face Wine's font
# engine draws 宋体 with. Wine reads the DPI when a program starts.
for dpi in 96 144; do
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $dpi /f >/dev/null 2>&1
  "$wine" start 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Korvane公式计算器.lnk' >"$work/program.log" 2>&1
  /usr/bin/python3 "$here/installed_program_cases.py" --guides || rc=$?
  if [ $rc -ne 0 ]; then
    import -window root "${TMPDIR:-/tmp}/korvane-wine-failure.png" 2>/dev/null || true
    echo "(the screen at the failure: ${TMPDIR:-/tmp}/korvane-wine-failure.png)"
    exit $rc
  fi
  "$wineserver" -w
done
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1

# Seeded random clicks, keys and typing into the installed program's windows, started again whenever it
# ends (tests/desktop/random_walk.py). Its dialogs may save a note anywhere they reach: the walk sees only
# the prefix's own drive, and what it saved in the program's folder goes before the uninstaller runs.
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
z=$(readlink "$WINEPREFIX/dosdevices/z:")
rm "$WINEPREFIX/dosdevices/z:"
find "$folder" | sort >"$work/installed"
seed=${KORVANE_WALK_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
/usr/bin/python3 "$desktop/random_walk.py" "$folder/korvane.exe" "$work" "${KORVANE_WINE_WALK_ACTIONS:-400}" "$seed" 3 || rc=$?
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
find "$folder" | sort | comm -13 "$work/installed" - | tac | while read -r saved; do rm -rf "$saved"; done
ln -s "$z" "$WINEPREFIX/dosdevices/z:"
[ $rc -eq 0 ] || { import -window root "${TMPDIR:-/tmp}/korvane-wine-walk-failure.png" 2>/dev/null || true; exit $rc; }

# The uninstaller copies itself away and runs from the copy: wait until its work is done.
"$wine" "$folder/uninstall.exe" /S
"$wineserver" -w
left=$(find "$drive" -iname '*korvane*' 2>/dev/null || true)
[ -z "$left" ] || { echo "FAIL: the uninstaller left files behind:"; echo "$left"; exit 1; }
if "$wine" reg query "$key" >/dev/null 2>&1; then
  echo "FAIL: the uninstaller left the program in the list of programs"
  exit 1
fi
[ -n "$(ls -A "$drive/notes")" ] || { echo "FAIL: the player's notes went with the program"; exit 1; }
echo "ok: the uninstaller left nothing of the program behind, and the player's notes where they were"
