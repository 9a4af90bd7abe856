#!/usr/bin/env bash
# Installs what the test command needs on top of scripts/setup.sh, from Debian 12's packages: virtual
# screens, the window managers and compositors of the desktop tests, clang for fuzzing, the package
# checkers, AT-SPI, and (unless KORVANE_WINDOWS=0) the Windows stage's tools (scripts/lib/setup-windows.sh).
# Quiet when everything is present; uses sudo when not run as root.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"

packages=(
  xvfb xauth                     # a virtual screen for the tests that need a real X server
  clang libclang-rt-14-dev       # the fuzz targets: clang with libFuzzer and its sanitizer runtimes
  xdotool                        # keys and windows on that screen
  dbus at-spi2-core              # the session bus and the accessibility bus for the screen-reader test
  python3-gi gir1.2-atspi-2.0    # the test's screen-reader client (AT-SPI from Python)
  desktop-file-utils appstream   # validators of the menu entry and the AppStream metainfo
  openbox metacity               # two window managers for the test of stacking, focus and frames
  fonts-dejavu-core              # the Latin face of openbox's title bars in the pictures (scripts/screenshots.sh)
  x11-utils imagemagick          # that test's readers: xprop, xwininfo, and screenshots with import
  xclip                          # the paste test's clipboard owner and reader
  qt6-gtk-platformtheme          # Qt's GTK theme, which players on GNOME and Xfce have: it starts GTK,
                                 # which a GDK_BACKEND naming an unreachable platform ended (no_display)
  python3-xlib                   # the random walk's input (XTEST) and its reading of the program's windows
  lintian                        # Debian's package checker: the package test runs it on the .deb
  acl e2fsprogs passwd           # the note files' tests: ACLs, chattr and ext4 images, a second user
  # The desktops players run, for the window-manager tests: Xfce's and Plasma's window managers on X11,
  # GNOME Shell and KWin on Wayland (headless, with Xwayland), Qt's Wayland plugin as players have it.
  xfwm4 xfconf kwin-x11
  gnome-shell kwin-wayland kwin-style-breeze xwayland qt6-wayland
  libwayland-dev libwayland-bin plasma-wayland-protocols   # the test's client of KWin's fake-input protocol

  # The README's pictures (scripts/screenshots.sh, checked by the screenshots test)
  optipng                        # makes them small PNGs
)

bash "$here/setup.sh"
bash "$here/lib/install-packages.sh" "${packages[@]}"
if [ "${KORVANE_WINDOWS:-1}" != 0 ]; then
  bash "$here/lib/setup-windows.sh"
fi
