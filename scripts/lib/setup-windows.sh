#!/usr/bin/env bash
# Installs what the Windows build needs on top of scripts/setup.sh, from Debian 12's packages: the
# mingw-w64 cross compilers, Wine to run what they build, NSIS for the installer, and the tools that
# fetch and unpack Debian's Qt source. Quiet when everything is present; uses sudo when not run as root.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix     # the cross compiler (GCC 12, POSIX threads: std::thread and std::mutex work)
  binutils-mingw-w64-x86-64      # objdump -p reads the DLLs a program imports; windres builds its resources
  cmake ninja-build perl python3 # Qt's own build
  qt6-base-dev qt6-base-dev-tools # Qt's host tools (moc, rcc, uic, syncqt) that the cross build of Qt and of the program use
  qt6-translations-l10n          # Qt's Chinese texts, installed with Qt for Windows and packed with the program
  dpkg-dev                       # apt-get source unpacks with dpkg-source
  wine64 wine                    # runs the Windows programs and tests here
  xvfb xauth x11-utils xdotool   # a virtual screen for them; xdotool finds their windows, xprop reads them
  nsis                           # makensis builds the setup program
  zip unzip                      # the portable archive
  imagemagick                    # the program's .ico, made from its PNG icon
)

bash "$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" "${packages[@]}"
