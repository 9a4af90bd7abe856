#!/usr/bin/env bash
# Builds the benchmarks if needed, runs every one of them, and prints all their figures in one table:
# each figure next to its baseline (measured in the same run, on the same machine), the ratio and the
# target. Each benchmark's own output is shown as it runs.
#
#   bash bench/run_all.sh          builds into build/ (or $KORVANE_BUILD_DIR), offscreen unless
#                                  QT_QPA_PLATFORM says otherwise
#
# Every figure is shown with the spread of its ratio: the benchmarks measure program and baseline in
# pairs, alternately, and give the median ratio with the range that holds the true one (figure.h); a
# benchmark that gives no spread runs three times, and the range of its three ratios is the spread. A
# figure is marked "OVER" only when its whole spread is over the target (and, for a click of a few
# milliseconds, its difference to the baseline is over 1 ms throughout); that does not fail the
# command, as the figures depend on the machine. Exit status 1 when a benchmark could not be built or run.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${KORVANE_BUILD_DIR:-build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
benchmarks=(startup_bench guide_repaint note_io interaction_latency)

if [ -f "$dir/CMakeCache.txt" ] && grep -Eq '^KORVANE_(SANITIZE|FUZZ):BOOL=ON' "$dir/CMakeCache.txt"; then
  echo "run_all.sh: $dir is an instrumented build; its figures would mean nothing" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "building the benchmarks in $dir"
if ! { [ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="${KORVANE_BUILD_TYPE:-RelWithDebInfo}"; } \
     >"$work/build.log" 2>&1 ||
   ! cmake --build "$dir" --target "${benchmarks[@]}" -j"$(nproc)" >>"$work/build.log" 2>&1; then
  cat "$work/build.log"
  echo "run_all.sh: the benchmarks could not be built in $dir" >&2
  exit 1
fi

# How this build's benchmarks run, for figures.sh.
run_benchmark() { "$dir/bench/$1"; }
benchmark_command() { echo "$dir/bench/$1"; }
source bench/figures.sh
run_benchmarks "QT_QPA_PLATFORM=$QT_QPA_PLATFORM" "${benchmarks[@]}"
