#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (qtbase: Core, Gui, Widgets, Test, the windows, offscreen and minimal
# platform plugins and the styles) from Debian's own qt6-base source, with the mingw-w64 compilers, and
# keeps it in a cache folder outside the clone, named by the Qt version and a hash of the options. A second
# run finds it there and does nothing. Prints the folder's path as its last line.
#
# Environment:
#   KORVANE_QT_WINDOWS  the folder to install into (default: <cache>/qt-<version>-mingw64-<hash>)
#   KORVANE_CACHE       the cache folder (default: /var/cache/korvane, or ~/.cache/korvane when that is not writable)
#   KORVANE_JOBS        parallel compile jobs (default: 2)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
toolchain="$here/cmake/mingw-w64-x86_64.cmake"

# The compilers, and the host's Qt whose tools build the Windows Qt (quiet when all is installed).
bash "$here/scripts/lib/setup-windows.sh" >&2

# The host's Qt tools (moc, rcc, uic, syncqt) build the Windows Qt, so its source is the same release.
host_qt_package=qt6-base-dev-tools
source_version="$(dpkg-query -W -f='${source:Version}' "$host_qt_package")"
qt_version="${source_version%%+*}"

# Only what the program uses. OpenGL stays on (dynamic: Windows' own opengl32 at run time) because
# Qt 6.4's windows platform plugin needs QOpenGLContext; tablet events are off because Debian's source
# leaves out the wintab header. The third-party libraries are Qt's bundled copies, never the mingw
# sysroot's. Windows draws the fonts (GDI/DirectWrite); FreeType is built only because the offscreen
# platform, which the tests use, draws with it. The Direct2D platform plugin, a second copy of the
# windows plugin, is left out.
options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DQT_BUILD_BENCHMARKS=OFF
  -DQT_BUILD_MANUAL_TESTS=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_network=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_vulkan=OFF
  -DFEATURE_opengl=ON
  -DFEATURE_opengl_dynamic=ON
  -DFEATURE_opengl_desktop=OFF
  -DFEATURE_opengles2=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_direct2d=OFF
  # Qt 6.4.2 leaves the DirectWrite font database out of Gui without direct2d, but the windows platform
  # plugin still refers to it unless directwrite3 is off (the plugin then keeps its GDI font database,
  # its default anyway).
  -DFEATURE_directwrite3=OFF
  -DFEATURE_system_freetype=OFF
  -DFEATURE_fontconfig=OFF
  -DFEATURE_jpeg=OFF
  -DFEATURE_gif=OFF
  -DFEATURE_pdf=OFF
  -DFEATURE_textmarkdownreader=OFF
  -DFEATURE_textmarkdownwriter=OFF
  -DFEATURE_textodfwriter=OFF
  -DFEATURE_icu=OFF
  -DFEATURE_zstd=OFF
  -DFEATURE_system_zlib=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_png=OFF
  -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_sql_sqlite=OFF
  -DFEATURE_qmake=OFF
  -DFEATURE_androiddeployqt=OFF
  -DFEATURE_testlib_selfcover=OFF
)

# The folder's name changes with the source, the options and the compilers and Windows headers that build
# it (not with comments in the toolchain file).
compilers="$(dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev 2>/dev/null || true)"
hash="$( { printf '%s\n' "$source_version" "${options[@]}" "$compilers"; } | sha256sum | cut -c1-12)"

cache="${KORVANE_CACHE:-}"
if [ -z "$cache" ]; then
  cache=/var/cache/korvane
  if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
    cache="${XDG_CACHE_HOME:-$HOME/.cache}/korvane"
  fi
fi
prefix="${KORVANE_QT_WINDOWS:-$cache/qt-$qt_version-mingw64-$hash}"
stamp="$prefix/korvane-qt-build.txt"

if [ -f "$stamp" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
work="$cache/qt-$qt_version-mingw64-$hash.work"
mkdir -p "$work"
fetch="$cache/qt6-base_$source_version.fetch"

# Debian's source, fetched with a private apt configuration: the machine's own archives (its deb822
# sources, each stanza read as deb-src), private package lists; the machine's apt setup is not touched.
src="$fetch/src"
if [ ! -f "$src/.korvane-unpacked" ]; then
  apt_dir="$fetch/apt"
  rm -rf "$apt_dir" "$src"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$fetch/download"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  if [ -s /etc/apt/sources.list ]; then
    sed -nE 's/^deb[[:space:]]+/deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list.d/machine.list"
  fi
  cat >"$apt_dir/apt.conf" <<CONF
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
APT::Sandbox::User "$(id -un)";
CONF
  export APT_CONFIG="$apt_dir/apt.conf"
  apt-get update -qq
  (cd "$fetch/download" && apt-get source -qq --download-only "qt6-base=$source_version")
  unset APT_CONFIG
  dsc="$(ls "$fetch"/download/qt6-base_*.dsc)"
  dpkg-source --no-check -x "$dsc" "$src" >/dev/null
  touch "$src/.korvane-unpacked"
fi

# A folder that is there without the stamp is an install that did not finish, or not ours at all.
partial="$prefix/korvane-qt-build.partial"
if [ -e "$prefix" ] && [ ! -e "$partial" ] && [ -n "$(ls -A "$prefix")" ]; then
  echo "build-qt-windows: $prefix exists and is no unfinished Qt build of this script; not touching it" >&2
  exit 1
fi
rm -rf "$prefix"
mkdir -p "$prefix"
touch "$partial"

# Runs one step of the build with its output in a log; on failure shows the log's end and where it is.
step() {
  local log="$work/$1.log"
  shift
  if ! nice -n 19 "$@" >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "build-qt-windows: failed; the whole log is $log" >&2
    exit 1
  fi
}

# A build that was cut short (a timeout, a reboot) goes on where it stopped.
build="$work/build"
start=$(date +%s)
if [ ! -f "$build/build.ninja" ]; then
  rm -rf "$build"
  mkdir -p "$build"
  step configure cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    "${options[@]}"
fi
step build cmake --build "$build" --parallel "${KORVANE_JOBS:-2}"
step install cmake --install "$build" --prefix "$prefix"
# Qt's Chinese texts, where the programs and tests built against this Qt look for them: Debian's, of the
# same Qt version (they are the same on every platform).
install -D -m 644 /usr/share/qt6/translations/qtbase_zh_CN.qm "$prefix/translations/qtbase_zh_CN.qm"
seconds=$(( $(date +%s) - start ))

{
  echo "Qt $source_version for 64-bit Windows (mingw-w64), built $(date -u +%Y-%m-%dT%H:%MZ) in ${seconds}s with ${KORVANE_JOBS:-2} jobs"
  echo "Options:"
  printf '  %s\n' "${options[@]}"
} >"$stamp.partial"
mv "$stamp.partial" "$stamp"
rm -f "$partial"
# The source and the build tree are kept only until the install is complete.
rm -rf "$work" "$fetch"
echo "$prefix"
