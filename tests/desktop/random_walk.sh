#!/usr/bin/env bash
# random_walk.sh PROGRAM [ACTIONS] [MINUTES]: gives the program seeded random clicks, keys and typing on a
# virtual X screen under openbox (random_walk.py), starting it again whenever it ends; fails on an end by
# a signal, an exit status other than 0 and 255, or a sanitizer's report, printing the seed and the last
# actions. KORVANE_WALK_SEED replays a walk; without it the seed is new on every run.
set -euo pipefail
program=$(realpath "$1")
actions=${2:-3000}
minutes=${3:-4}
seed=${KORVANE_WALK_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
here=$(dirname "$(realpath "$0")")
source "$here/x_session.sh"
bound_session "$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 + 300 }')"  # the walk's minutes, and time to start and end
start_window_manager openbox --sm-disable
rc=0
/usr/bin/python3 "$here/random_walk.py" "$program" "$work" "$actions" "$seed" "$minutes" || rc=$?
[ $rc -eq 0 ] || { import -window root "${TMPDIR:-/tmp}/korvane-walk-failure.png" 2>/dev/null || true; }
kill "$wm_pid" 2>/dev/null || true
exit $rc
