# Sourced by bench/run_all.sh and bench/run-windows.sh: runs benchmarks and prints all their figures in
# one table, each figure next to its baseline, with the ratio, its spread and the target (run_all.sh says
# how to read it).
#
#   run_benchmarks SETTING NAME...
#
# runs each benchmark through the caller's function `run_benchmark NAME` (which runs it, its exit status
# the benchmark's) and shows its output as it runs, then the table, headed by the time, the commit, the
# cores, the build type of the build in $dir and SETTING (the platform); a failed benchmark is named with
# `benchmark_command NAME`, the caller's way to run it alone. Scratch files go into $work. Returns 1 when
# a benchmark failed or gave no figures.

run_benchmarks() {
  local setting="$1" benchmark run status started=$SECONDS commit build_type context
  shift
  local failed=()
  commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
  git diff --quiet HEAD -- src bench 2>/dev/null || commit="$commit+changes"
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$dir/CMakeCache.txt")
  context="$(date -u '+%Y-%m-%d %H:%M UTC'), commit $commit, $(nproc) cores, $build_type, $setting"
  : >"$work/figures"
  for benchmark in "$@"; do
    # A benchmark that gives its figures without their spread runs three times, and the spread is that of
    # its three ratios.
    for run in 1 2 3; do
      printf '\n==== %s%s\n' "$benchmark" "$([ "$run" -eq 1 ] && echo "" || echo " (run $run of 3)")"
      status=0
      run_benchmark "$benchmark" >"$work/out" 2>&1 || status=$?
      grep -v '^BENCH ' "$work/out" || true
      grep '^BENCH ' "$work/out" >>"$work/figures" || true
      if [ "$status" -ne 0 ] || ! grep -q '^BENCH ' "$work/out"; then
        failed+=("$benchmark")
        echo "${0##*/}: $benchmark failed (exit status $status, or no figures); run it alone: $(benchmark_command "$benchmark")"
        break
      fi
      awk '$0 ~ /^BENCH / && NF < 11 { found = 1 } END { exit !found }' "$work/out" || break
    done
  done

  printf '\n==== all figures: %s, %d s\n' "$context" "$((SECONDS - started))"
  awk '
    function sortn(a, n,    i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t } }
    function median(a, n) { sortn(a, n); return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    {
      f = $2
      if (!(f in count)) { order[++figures] = f; unit[f] = $3; target[f] = $7 }
      n = ++count[f]
      value[f, n] = $4; base[f, n] = $5; ratio[f, n] = $6
      if (NF >= 11) { low[f] = $8; high[f] = $9; difflow[f] = $10; pairs[f] = $11 }
    }
    END {
      printf "%-28s %-6s %10s %10s %7s %12s %7s  %s\n", "figure", "unit", "value", "baseline", "ratio", "spread", "target", "verdict"
      for (i = 1; i <= figures; i++) {
        f = order[i]; n = count[f]
        for (j = 1; j <= n; j++) { v[j] = value[f, j]; b[j] = base[f, j]; r[j] = ratio[f, j]; d[j] = value[f, j] - base[f, j] }
        val = median(v, n); bas = median(b, n); rat = median(r, n)
        if (!(f in low)) {
          # repeated runs: the spread is the whole range of their ratios
          sortn(d, n); low[f] = r[1]; high[f] = r[n]; difflow[f] = d[1]; pairs[f] = n " runs"
        } else {
          pairs[f] = pairs[f] (pairs[f] == 1 ? " pair" : " pairs")
        }
        # Over only when the whole spread is over; a click of a few milliseconds is also within target
        # while its difference to the baseline may be 1 ms or less.
        verdict = ""
        if (target[f] != "-") {
          over = low[f] + 0 > target[f] + 0 && !(unit[f] == "ms" && val < 10 && difflow[f] <= 1)
          verdict = over ? "OVER" : "ok"
        }
        printf "%-28s %-6s %10.1f %10.1f %7.2f %12s %7s  %-4s  %s\n", f, unit[f], val, bas, rat,
               sprintf("%.2f-%.2f", low[f], high[f]), target[f], verdict, pairs[f]
      }
    }' "$work/figures"

  [ ${#failed[@]} -eq 0 ] || { echo "${0##*/}: failed: ${failed[*]}" >&2; return 1; }
}
