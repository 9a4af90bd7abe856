#!/usr/bin/env bash
# Builds the notepad's tests that are registered for Windows (the portable ones and those of the Windows
# note files) for 64-bit Windows and runs each under Wine, headless (QT_QPA_PLATFORM=offscreen), in a Wine
# prefix of its own that is removed afterwards, and shows its log:
#
#   test-windows-notes.sh [TEST [TEST_ARGUMENT...]]     e.g. test-windows-notes.sh tst_note_files_windows aFullDiskLosesNothing
#
# BUILD_DIR (default: build-windows-tests) holds the build; JOBS (default: 2) the parallel compile jobs.
# Builds Qt for Windows first when the cache lacks it (scripts/build-qt-windows.sh). As root it mounts a
# small tmpfs for the full-disk cases, which skip elsewhere. Exits non-zero when a test fails.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build-windows-tests}"

qt="$(bash "$here/scripts/windows-cmake.sh" "$here" "$build" -DBUILD_TESTING=ON | tail -n 1)"
if [ $# -gt 0 ]; then
  tests=("$1")
  shift
else
  tests=($(ctest --test-dir "$build/tests/notepad" -N | sed -n 's/^ *Test *#[0-9]*: *//p'))
fi
[ ${#tests[@]} -gt 0 ] || { echo "test-windows-notes: no notepad test is registered for Windows" >&2; exit 1; }
nice -n 19 cmake --build "$build" --target "${tests[@]}" --parallel "${JOBS:-2}"

# The DLLs the tests load: Qt's own, then the compiler's runtime (libstdc++, libgcc_s) and winpthread, all
# where they are, through WINEPATH; Qt's platform plugins through QT_PLUGIN_PATH.
dos() { printf 'Z:%s' "${1//\//\\}"; }
path="$(dos "$qt/bin")"
for runtime in libstdc++-6.dll libwinpthread-1.dll; do
  found="$(x86_64-w64-mingw32-g++-posix -print-file-name="$runtime")"
  [ -f "$found" ] || { echo "test-windows-notes: the MinGW runtime $runtime is missing" >&2; exit 1; }
  path="$path;$(dos "$(dirname "$found")")"
done

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
tmp="$(mktemp -d)"
small=""
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$small" ]; then
    chattr -i "$small/sealed" 2>/dev/null || true
    umount "$small" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# Where mounting is allowed (root): a small file system for the full-disk cases, and in it a folder that
# takes no new file (immutable) around a note, for the save that must rewrite in place. Elsewhere those
# cases skip.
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

# A fresh Wine prefix, without the Mono and Gecko installers that a new prefix would offer.
export WINEPREFIX="$tmp/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export WINEPATH="$path"
"$wine" wineboot -i >/dev/null 2>&1
# Wine hands no QT_* variable of the Unix environment on to Windows programs: Qt's platform and plugin
# folder go into the prefix's own environment instead.
"$wine" reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d offscreen /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Environment' /v QT_PLUGIN_PATH /d "$(dos "$qt/plugins")" /f >/dev/null 2>&1
"$wineserver" -w

# Under Wine a test's standard output reaches no pipe: each writes its log into a file, shown after it.
failed=()
for test in "${tests[@]}"; do
  log="$tmp/$test.txt"
  if ! "$wine" "$build/tests/notepad/$test.exe" -o "$(dos "$log"),txt" "$@"; then
    failed+=("$test")
  fi
  cat "$log" 2>/dev/null || echo "test-windows-notes: $test wrote no log" >&2
done
[ ${#failed[@]} -eq 0 ] || { echo "test-windows-notes: failed: ${failed[*]}" >&2; exit 1; }
echo "test-windows-notes: all ${#tests[@]} passed"
