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
  dpkg-dev                       # apt-get source unpacks with dpkg-source
  wine64 wine                    # runs the Windows programs and tests here
  xvfb xauth x11-utils xdotool   # a virtual screen for them; xdotool finds their windows, xprop reads them
  nsis                           # makensis builds the setup program
  zip unzip                      # the portable archive
  imagemagick                    # the program's .ico, made from its PNG icon
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
