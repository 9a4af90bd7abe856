#!/usr/bin/env bash
# Takes the pictures of the program that README shows, from the real program on a virtual screen (Xvfb,
# 1280 × 1024) under the openbox window manager: the table window after a distance click, the colour
# picker's drop-down, both guides, the notepad with a note, the help window. Each is cropped to its
# window and written as a small PNG.
#   bash scripts/screenshots.sh                    # builds build/src/korvane if needed, writes docs/*.png
#   bash scripts/screenshots.sh PROGRAM FOLDER     # that program's pictures into FOLDER
# The desktop test `screenshots` compares them with the committed ones.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
if [ $# -eq 0 ]; then
  cd "$here/.."
  bash scripts/setup.sh
  # The virtual screen, its window manager, the clicks and keys, the pictures' tools.
  bash scripts/lib/install-packages.sh xvfb xauth openbox fonts-dejavu-core xdotool x11-utils imagemagick optipng python3
  bash scripts/build.sh --target korvane
  set -- "${KORVANE_BUILD_DIR:-build}/src/korvane" docs
fi
program=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
source "$here/../tests/desktop/x_session.sh"

# The look of a plain X session: Qt's own style and fonts as fontconfig gives them, whatever the caller's
# desktop asks for.
unset QT_STYLE_OVERRIDE QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS XDG_CURRENT_DESKTOP \
      DESKTOP_SESSION GTK_THEME DBUS_SESSION_BUS_ADDRESS

# A note of a player's, as the notepad keeps it: GBK text with CR LF line breaks.
note=$work/notes.txt
printf '%s\r\n' "12屏 45度 力度 50，顺风 2 格减 2" "对手在高台上：用 65度，少 3 力" \
  "记住：先试一发，再看风向调整。" | iconv -f UTF-8 -t GBK >"$note"

# openbox draws the title bars in the faces its configuration names, with fontconfig's choice for what
# they lack: the title's Latin letters in DejaVu Sans and its Chinese in WenQuanYi Micro Hei, named here,
# so that more faces on the machine (another desktop's CJK faces) do not change the frames.
sed 's|<name>sans</name>|<name>DejaVu Sans,WenQuanYi Micro Hei</name>|' /etc/xdg/openbox/rc.xml >"$work/openbox.xml"
[ "$(grep -c '<name>DejaVu Sans,WenQuanYi Micro Hei</name>' "$work/openbox.xml")" -eq 6 ] \
  || { echo "/etc/xdg/openbox/rc.xml does not name its fonts as openbox 3.6 does: the title font is not pinned"; exit 1; }
start_window_manager openbox --sm-disable --config-file "$work/openbox.xml"

QT_QPA_PLATFORM=xcb "$program" >"$work/program.log" 2>&1 &
pid=$!
rc=0
python3 "$here/lib/screenshots.py" "$out" "$note" || rc=$?
if [ $rc -eq 0 ]; then  # the table window was closed with Esc: the program ends
  wait_exit "$pid" 60 || { rc=$?; echo "the program ended with exit code $rc"; }
else
  kill "$pid" 2>/dev/null || true
fi
[ $rc -eq 0 ] || { echo "--- program output"; cat "$work/program.log"; }
exit $rc
