#!/usr/bin/env bash
# Builds the benchmarks that have a Windows build (start-up and peak memory, guide repaints, the note
# save) for 64-bit Windows, Qt for Windows first when the cache lacks it, runs them under Wine on a
# virtual X screen in a Wine prefix of their own, and prints their figures in the table of
# bench/run_all.sh, which says how to read it. Program and baseline are both Windows programs built the same way and run the same way.
#
#   bash bench/run-windows.sh      builds into build-windows-bench/ (or $KORVANE_WINDOWS_BENCH_DIR), on Qt's
#                                  windows platform (what a player sees under Wine) unless
#                                  QT_QPA_PLATFORM says otherwise (offscreen)
#
# Exit status 1 when a benchmark could not be built or run.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${KORVANE_WINDOWS_BENCH_DIR:-build-windows-bench}
platform=${QT_QPA_PLATFORM:-windows}
benchmarks=(startup_bench guide_repaint note_save_win)
source scripts/lib/wine-session.sh
work=$(mktemp -d)
trap 'end_wine_session; rm -rf "$work"' EXIT
echo "building the benchmarks for Windows in $dir"
if ! qt="$(bash scripts/lib/windows-cmake.sh . "$dir" -DBUILD_TESTING=OFF 2>"$work/build.log" | tail -n 1)" ||
   ! nice -n 10 cmake --build "$dir" --target "${benchmarks[@]}" --parallel "${KORVANE_JOBS:-2}" >>"$work/build.log" 2>&1; then
  cat "$work/build.log"
  echo "run-windows.sh: the benchmarks could not be built in $dir" >&2
  exit 1
fi

wine_session "$qt" "$work" "$platform"
# The benchmarks are console programs, whose standard output reaches a pipe under Wine.
# A start under Wine swings by hundreds of milliseconds on a busy machine, the same for the program and its
# baseline (Wine's own start of a process), which the program's few milliseconds of its own drown in:
# start-up takes 31 pairs rather than 15.
declare -A arguments=([startup_bench]=31)
run_benchmark() { "$wine" "$dir/bench/$1.exe" ${arguments[$1]:-}; }
benchmark_command() { echo "bash bench/run-windows.sh (it sets up Wine), or $dir/bench/$1.exe in such a prefix"; }
source bench/figures.sh
run_benchmarks "$("$wine" --version 2>/dev/null || echo Wine), QT_QPA_PLATFORM=$platform" "${benchmarks[@]}"
