# Sourced by everything that needs a virtual X screen (the desktop tests, the pictures, the Windows tests
# and benchmarks under Wine): the one way to start one.
#
#   start_virtual_screen FOLDER   starts Xvfb (1280 × 1024, 24 bits, no TCP) on a display number it picks
#                                 itself, waits until it takes clients and exports DISPLAY; sets
#                                 virtual_screen_pid; its log is FOLDER/xvfb.log
#   stop_virtual_screen           ends it
virtual_screen_pid=""

start_virtual_screen() {
  local folder="$1"
  # Xvfb writes the display's number once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" 2>"$folder/xvfb.log" &
  virtual_screen_pid=$!
  for _ in $(seq 600); do
    [ -s "$folder/display" ] && break
    kill -0 "$virtual_screen_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$folder/display" ]; then
    echo "Xvfb did not take clients within 60 s:" >&2
    cat "$folder/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$folder/display")"
}

stop_virtual_screen() {
  [ -n "$virtual_screen_pid" ] || return 0
  kill "$virtual_screen_pid" 2>/dev/null || true
  wait "$virtual_screen_pid" 2>/dev/null || true
  virtual_screen_pid=""
}
