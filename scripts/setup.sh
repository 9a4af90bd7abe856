#!/usr/bin/env bash
# Installs what building and running the program need, from Debian 12's packages, and nothing else: no
# desktop, window manager or test tool (scripts/setup-tests.sh adds those for the test command).
# Quiet when everything is present; uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-qpa-plugins                # Qt's X11 platform plugin, which the program runs on
  qt6-translations-l10n          # Qt's own Chinese texts for the standard dialogs
  fonts-wqy-microhei             # the interface font
  fonts-arphic-uming             # the Song face that stands in for 宋体
  fonts-cwtex-ming               # a Ming face for the few guide characters AR PL UMing lacks (爲)
  fontconfig
  libxcb1-dev                    # the owner of a window written on its X window
  file                           # the Debian package (cpack -G DEB) finds the program's libraries with it
)

bash "$(dirname "${BASH_SOURCE[0]}")/lib/install-packages.sh" "${packages[@]}"
