#!/usr/bin/env bash
# wayland_desktop.sh PROGRAM DESKTOP [FAKE_INPUT]: runs a Wayland desktop's compositor headless with
# Xwayland (gnome: GNOME Shell; kwin: KWin, given the fake_input client for its input), starts the program in it as a player's session does (no QT_QPA_PLATFORM; the session's
# XDG_SESSION_TYPE, XDG_CURRENT_DESKTOP, WAYLAND_DISPLAY and DISPLAY) and checks with
# wayland_desktop_cases.py what the compositor decides about its windows. A compositor that cannot start
# here makes the test skip (exit status 77) with its reason.
set -euo pipefail
program=$(realpath "$1")
desktop=$2
here=$(dirname "$(realpath "$0")")
# The test's session: $work with HOME and the XDG folders, a bound, no process left behind.
source "$here/test_session.sh"
export XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$XDG_DATA_HOME"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# A private system bus: the compositors leave without one. Anyone on it may do anything.
cat >"$work/system.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/> <allow own="*"/>
    <allow send_type="method_call"/> <allow send_type="signal"/>
    <allow send_type="method_return"/> <allow send_type="error"/>
    <allow receive_type="method_call"/> <allow receive_type="signal"/>
    <allow receive_type="method_return"/> <allow receive_type="error"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/system.conf" --fork --print-pid >"$work/system_bus.pid"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/system_bus

stop() {
  kill "$(cat "$work/system_bus.pid")" 2>/dev/null || true
  end_session_processes
  rm -rf "$work"
}
trap stop EXIT

skip() { echo "SKIP: $*"; exit 77; }

prepare_gnome() {
  command -v gnome-shell >/dev/null || skip "gnome-shell is not installed"
  # GNOME Shell holds its X server back until it has asked systemd for its own unit, which it looks up
  # under /sys/fs/cgroup; where that folder is missing (a chroot without /sys) the question fails, the
  # shell gives up on X11 and never manages the program's windows.
  [ -d /sys/fs/cgroup ] || skip "no /sys/fs/cgroup here: GNOME Shell cannot start its X11 services"
  # The test's extension, enabled by default along with settings that keep the desktop quiet; the
  # settings stay in memory.
  local uuid=korvane-desktop-test@korvane.github.io
  mkdir -p "$XDG_DATA_HOME/gnome-shell/extensions/$uuid" "$work/schemas"
  cp "$here/gnome-shell-helper/"* "$XDG_DATA_HOME/gnome-shell/extensions/$uuid/"
  cp /usr/share/glib-2.0/schemas/*.xml /usr/share/glib-2.0/schemas/*.override "$work/schemas/" 2>/dev/null || true
  cat >"$work/schemas/zz-korvane-test.gschema.override" <<OVERRIDE
[org.gnome.shell]
enabled-extensions=['$uuid']
welcome-dialog-last-shown-version='99'
[org.gnome.desktop.interface]
enable-animations=false
OVERRIDE
  glib-compile-schemas "$work/schemas"
  export GSETTINGS_SCHEMA_DIR=$work/schemas GSETTINGS_BACKEND=memory
}

session() {
  local rc=0
  case "$desktop" in
    gnome)
      gnome-shell --headless --wayland --virtual-monitor 1280x1024 >"$work/compositor.log" 2>&1 &
      export XDG_CURRENT_DESKTOP=GNOME
      ;;
    kwin)
      # A copy of the binary: the installed one carries a file capability, which some sandboxes refuse
      # to execute.
      cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
      "$work/kwin_wayland" --virtual --xwayland --width 1280 --height 1024 >"$work/compositor.log" 2>&1 &
      export XDG_CURRENT_DESKTOP=KDE
      ;;
  esac
  local compositor=$!
  waiting_for "$desktop to open its Wayland socket and start Xwayland"
  # The compositor is there once its Wayland socket is, and its X server once it names it.
  for _ in $(seq 600); do
    [ -S "$XDG_RUNTIME_DIR/wayland-0" ] && [ -n "$(x_display "$compositor")" ] && break
    kill -0 "$compositor" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -S "$XDG_RUNTIME_DIR/wayland-0" ] || [ -z "$(x_display "$compositor")" ]; then
    echo "--- $desktop output"; tail -30 "$work/compositor.log"
    kill "$compositor" 2>/dev/null || true
    echo "SKIP: $desktop did not start headless here (no Wayland socket or no Xwayland)"
    return 77
  fi
  export WAYLAND_DISPLAY=wayland-0 DISPLAY XDG_SESSION_TYPE=wayland
  DISPLAY=$(x_display "$compositor")
  local authority
  authority=$(x_authority "$compositor")
  [ -z "$authority" ] || export XAUTHORITY=$authority
  "$program" >"$work/program.log" 2>&1 &
  local pid=$!
  /usr/bin/python3 "$here/wayland_desktop_cases.py" "$desktop" "$fake_input" "$work" || rc=$?
  kill "$pid" 2>/dev/null || true
  kill "$compositor" 2>/dev/null || true
  wait "$compositor" 2>/dev/null || true
  [ $rc -eq 0 ] || { echo "--- program output"; cat "$work/program.log"; echo "--- $desktop output"; tail -40 "$work/compositor.log"; }
  return $rc
}

# x_display PID and x_authority PID: the X display of the compositor's own Xwayland, a child of the
# compositor, and the file of the cookie its clients need.
xwayland_arguments() { ps -o args= --ppid "$1" 2>/dev/null | awk '$1 ~ /Xwayland$/'; }
x_display() { xwayland_arguments "$1" | grep -o ' :[0-9]*' | head -n1 | tr -d ' '; }
x_authority() { xwayland_arguments "$1" | sed -n 's/.* -auth \([^ ]*\).*/\1/p' | head -n1; }

fake_input=${3:-}
case "$desktop" in
  gnome) prepare_gnome ;;
  kwin)
    command -v kwin_wayland >/dev/null || skip "kwin_wayland is not installed"
    [ -x "$fake_input" ] || skip "the fake-input client was not built (libwayland-dev, plasma-wayland-protocols)"
    # KWin offers its fake-input protocol only to programs whose menu entry asks for it.
    mkdir -p "$XDG_DATA_HOME/applications"
    cat >"$XDG_DATA_HOME/applications/korvane-desktop-test-input.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Korvane desktop test input
Exec=$(realpath "$fake_input")
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
ENTRY
    kbuildsycoca5 --noincremental >/dev/null 2>&1
    ;;
  *) echo "unknown desktop $desktop"; exit 2 ;;
esac
export -f session xwayland_arguments x_display x_authority skip waiting_for
export program here work desktop fake_input
dbus-run-session -- bash -c 'set -euo pipefail; session' 2> >(grep -v "Failed to set fd limit" >&2)
