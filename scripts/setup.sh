#!/usr/bin/env bash
# Installs what building, running and testing the program need, from Debian 12's packages.
# Quiet when everything is present; uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  qt6-translations-l10n          # Qt's own Chinese texts for the standard dialogs
  fonts-wqy-microhei             # the interface font
  fonts-arphic-uming             # the Song face that stands in for 宋体
  fonts-cwtex-ming               # a Ming face for the few guide characters AR PL UMing lacks (爲)
  fontconfig
  xvfb xauth                     # a virtual screen for the tests that need a real X server
  clang libclang-rt-14-dev       # the fuzz targets: clang with libFuzzer and its sanitizer runtimes
  xdotool file                   # keys and windows on that screen; what a file holds
  dbus at-spi2-core              # the session bus and the accessibility bus for the screen-reader test
  python3-gi gir1.2-atspi-2.0    # the test's screen-reader client (AT-SPI from Python)
  dpkg-dev                       # the Debian package: cpack -G DEB finds its dependencies with dpkg-shlibdeps
  desktop-file-utils appstream   # validators of the menu entry and the AppStream metainfo
  libxcb1-dev                    # the owner of a window written on its X window
  openbox metacity               # two window managers for the test of stacking, focus and frames
  x11-utils imagemagick          # that test's readers: xprop, xwininfo, and screenshots with import
  xclip                          # the paste test's clipboard owner and reader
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

bash "$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" "${packages[@]}"
