# Sourced by the scripts and tests that run Windows programs under Wine (scripts/test-windows.sh,
# bench/run-windows.sh, tests/windows/installed_program.sh): the one way to set up a Wine prefix.
#
#   dos PATH                       prints PATH as Wine names it (Z:\...)
#   new_wine_prefix FOLDER         makes a fresh 64-bit Wine prefix in FOLDER, without the Mono and Gecko
#                                  installers that a new prefix would offer, and exports WINEPREFIX and the
#                                  rest for it
#   wine_session QT TMP PLATFORM   starts a virtual X screen and a new prefix in TMP/prefix for programs
#                                  built against Qt for Windows in QT, on Qt's platform PLATFORM
#   end_wine_session               ends the prefix's programs and the X screen (for the caller's EXIT trap)
#
# After wine_session, `"$wine" PROGRAM.exe` runs a program there; DISPLAY, WINEPREFIX, WINEPATH and the
# rest are exported.
source "$(dirname "${BASH_SOURCE[0]}")/virtual-screen.sh"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
wine_session_prefix=""

dos() { printf 'Z:%s' "${1//\//\\}"; }

new_wine_prefix() {
  export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64 WINELOADER="$wine"
  "$wine" wineboot -i >/dev/null 2>&1
  "$wineserver" -w
}

wine_session() {
  local qt="$1" tmp="$2" platform="$3" path runtime found face
  # The DLLs the programs load: Qt's own, then the compiler's runtime (libstdc++, libgcc_s, libssp) and
  # winpthread, all where they are, through WINEPATH.
  path="$(dos "$qt/bin")"
  for runtime in libstdc++-6.dll libwinpthread-1.dll; do
    found="$(x86_64-w64-mingw32-g++-posix -print-file-name="$runtime")"
    [ -f "$found" ] || { echo "wine-session: the MinGW runtime $runtime is missing" >&2; exit 1; }
    path="$path;$(dos "$(dirname "$found")")"
  done

  # Wine creates even the windows of the offscreen platform's event loop through its X11 driver: a
  # virtual screen of its own.
  start_virtual_screen "$tmp" || exit 1

  wine_session_prefix="$tmp/prefix"
  export WINEPATH="$path"
  new_wine_prefix "$wine_session_prefix"
  # Wine hands no QT_* variable of the Unix environment on to Windows programs: Qt's platform and plugin
  # folder go into the prefix's own environment instead.
  "$wine" reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d "$platform" /f >/dev/null 2>&1
  "$wine" reg add 'HKCU\Environment' /v QT_PLUGIN_PATH /d "$(dos "$qt/plugins")" /f >/dev/null 2>&1
  # The offscreen platform reads its fonts from one folder: Debian's Song faces and interface face, the
  # same files the Linux build uses through fontconfig (setup.sh installs them). The windows platform
  # has Wine's font list, which takes in the same files through fontconfig.
  mkdir "$tmp/fonts"
  for face in arphic/uming.ttc cwtex/cwming.ttf wqy/wqy-microhei.ttc; do
    [ -f "/usr/share/fonts/truetype/$face" ] || { echo "wine-session: /usr/share/fonts/truetype/$face is missing" >&2; exit 1; }
    ln -s "/usr/share/fonts/truetype/$face" "$tmp/fonts/"
  done
  "$wine" reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d "$(dos "$tmp/fonts")" /f >/dev/null 2>&1
  "$wineserver" -w
}

end_wine_session() {
  [ -d "$wine_session_prefix" ] && WINEPREFIX="$wine_session_prefix" "$wineserver" -k 2>/dev/null || true
  stop_virtual_screen
}
