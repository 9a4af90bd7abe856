#!/usr/bin/env bash
# Installs what is missing (scripts/setup-tests.sh), then, stopping at the first failure:
#   1. builds into build/ (or $KORVANE_BUILD_DIR) and runs the whole test suite headless;
#   2. builds the same with AddressSanitizer, LeakSanitizer and UBSan into build-asan/ (or
#      $KORVANE_ASAN_DIR) and runs the suite again, where any memory error, leak or undefined
#      behaviour fails the test that meets it;
#   3. builds the fuzz targets with clang into build-fuzz/ (or $KORVANE_FUZZ_DIR) and runs each of them
#      a bounded number of times ($KORVANE_FUZZ_RUNS, 100000 by default); scripts/fuzz.sh runs longer;
#   4. builds the program and its tests for 64-bit Windows (Qt for Windows first, once, into a cache outside
#      the clone) and runs them under Wine, with the installed program's desktop test, then packs the setup
#      and the zip twice and compares them (scripts/test-windows.sh). KORVANE_WINDOWS=0 leaves this out.
set -euo pipefail
cd "$(dirname "$0")/.."
stage="set-up"
trap 'echo "scripts/test.sh: FAILED in: $stage" >&2' ERR
started=$SECONDS
step() {
  stage=$1
  printf '\n==== %s (%s s so far)\n' "$stage" "$((SECONDS - started))"
}

bash scripts/setup-tests.sh

step "build and tests: ${KORVANE_BUILD_DIR:-build}"
bash scripts/build.sh
(cd "${KORVANE_BUILD_DIR:-build}" && ctest --output-on-failure -j"$(nproc)")

asan=${KORVANE_ASAN_DIR:-build-asan}
step "sanitizer build and tests: $asan"
KORVANE_BUILD_DIR=$asan bash scripts/build.sh -DKORVANE_SANITIZE=ON
(cd "$asan" && ctest --output-on-failure -j"$(nproc)")

step "fuzzing: ${KORVANE_FUZZ_DIR:-build-fuzz}"
bash scripts/fuzz.sh -runs="${KORVANE_FUZZ_RUNS:-100000}"

if [ "${KORVANE_WINDOWS:-1}" != 0 ]; then
  step "Windows build and tests under Wine: ${KORVANE_WINDOWS_DIR:-build-windows-tests}"
  bash scripts/test-windows.sh
fi

printf '\n==== all passed in %s s\n' "$((SECONDS - started))"
