#!/usr/bin/env bash
# paste.sh PROGRAM: pastes into the program's multi-line boxes on a virtual X screen under openbox, from an
# empty clipboard, from one whose owner has ended, from one that offers text and from one that offers no
# text (paste_cases.py); the program must stay up and each box hold what a player expects.
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/x_session.sh"
start_window_manager openbox --sm-disable
rc=0
/usr/bin/python3 "$here/paste_cases.py" "$program" "$work" || rc=$?
if [ $rc -ne 0 ]; then
  import -window root "$work/failure.png" 2>/dev/null && cp "$work/failure.png" "${TMPDIR:-/tmp}/korvane-paste-failure.png" || true
  echo "--- program output"; cat "$work/program.log" 2>/dev/null || true
fi
kill "$wm_pid" 2>/dev/null || true
exit $rc
