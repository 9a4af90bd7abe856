#!/usr/bin/env bash
# The Windows tests: builds the program and every test registered for Windows for 64-bit Windows (Qt for
# Windows first, when the cache lacks it) and runs the tests with CTest under Wine on a virtual X screen,
# headless (QT_QPA_PLATFORM=offscreen), in a Wine prefix of its own that is removed afterwards; then packs
# the program twice (the two must be the same bytes) and checks the setup and the zip as a player gets them
# (tests/windows/installed_program.sh).
#
#   test-windows.sh [CTEST_ARGUMENT...]      e.g. test-windows.sh -R tst_note_save_contract
#
# With CTest arguments only the tests run (no packing). KORVANE_WINDOWS_DIR (default: build-windows-tests)
# holds the build; KORVANE_JOBS (default: 2) is the number of parallel jobs. As root it mounts a small tmpfs for the full-disk cases and a
# folder that takes no new file, which skip elsewhere. Exits non-zero when anything fails.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KORVANE_WINDOWS_DIR:-$here/build-windows-tests}"
jobs="${KORVANE_JOBS:-2}"

qt="$(bash "$here/scripts/lib/windows-cmake.sh" "$here" "$build" -DBUILD_TESTING=ON | tail -n 1)"
nice -n 10 cmake --build "$build" --parallel "$jobs"

source "$here/scripts/lib/wine-session.sh"
tmp="$(mktemp -d)"
small=""
cleanup() {
  end_wine_session
  if [ -n "$small" ]; then
    chattr -i "$small/sealed" 2>/dev/null || true
    umount "$small" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# Where mounting is allowed (root): a small file system for the full-disk cases, and in it a folder that
# takes no new file (immutable) around a note, for the save that must rewrite in place.
mkdir -p "$tmp/small"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=512k korvane-small "$tmp/small" 2>/dev/null; then
  small="$tmp/small"
  export KORVANE_SMALL_FOLDER="$(dos "$small/full")"
  mkdir "$small/full" "$small/sealed"
  printf 'old note' >"$small/sealed/note.txt"
  if chattr +i "$small/sealed" 2>/dev/null; then
    export KORVANE_SEALED_FOLDER="$(dos "$small/sealed")"
  fi
fi

# A virtual X screen and a fresh Wine prefix with Qt's and the MinGW runtime's DLLs, on the offscreen
# platform with a font folder (scripts/lib/wine-session.sh).
wine_session "$qt" "$tmp" offscreen

# CTest runs each test through tests/windows/run_test.sh, which shows the log the test wrote.
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
[ $# -eq 0 ] || exit 0

# The same source gives the same zip and setup: a second build in another folder, under another umask and
# later, packs the same bytes.
bash "$here/scripts/build-windows.sh" "$here/build-windows" >/dev/null
(umask 077 && bash "$here/scripts/build-windows.sh" "$tmp/second build" >/dev/null)
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$here/build-windows/CMakeCache.txt")"
for file in "korvane-$version-win64.zip" "korvane-$version-setup.exe"; do
  cmp "$here/build-windows/$file" "$tmp/second build/$file" || {
    echo "test-windows: a second build packed another $file" >&2
    exit 1
  }
done
echo "test-windows: a second build packed the same zip and setup"
# The zip and the setup on a desktop: the zip run from a folder of its own; the setup installed silently,
# the program started from the Start menu, its windows and notes checked, uninstalled.
bash "$here/tests/windows/installed_program.sh" "$here/build-windows/korvane-$version-setup.exe" \
  "$here/build-windows/korvane-$version-win64.zip"
