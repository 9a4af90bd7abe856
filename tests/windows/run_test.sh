#!/usr/bin/env bash
# Runs one cross-built Qt Test program under Wine for CTest (the tests' emulator on Windows builds):
#   run_test.sh PROGRAM.exe [ARGUMENT...]
# Under Wine a test's standard output reaches no pipe, so the test writes its log into a file, which is
# shown after it; the exit status is the test's. WINEPREFIX, WINEPATH and the rest come from the caller
# (scripts/test-windows.sh).
set -uo pipefail
exe="$1"
shift
log="$(mktemp --suffix=.txt)"
/usr/lib/wine/wine64 "$exe" "$@" -o "Z:${log//\//\\},txt"
status=$?
cat "$log" 2>/dev/null || echo "run_test: $(basename "$exe") wrote no log" >&2
rm -f "$log"
exit "$status"
