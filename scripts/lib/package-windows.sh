#!/usr/bin/env bash
# Packs a program built for Windows with the Qt of scripts/lib/build-qt-windows.sh: a folder with the program,
# the DLLs it needs, Qt's windows platform plugin and style, Qt's Chinese texts and a qt.conf; from it a
# portable .zip and, with makensis, a setup program.
#
#   package-windows.sh QT_PREFIX PROGRAM.exe ICON.ico VERSION OUT_DIR
#
# Leaves OUT_DIR/korvane-VERSION-win64.zip and OUT_DIR/korvane-VERSION-setup.exe. The DLLs are found by
# reading the imports of the program and of the plugins (objdump -p), and of every DLL found, in Qt's
# bin folder and the MinGW runtime's folders; an import found in none of them must be one that Windows
# itself provides (Wine provides the same set), or packing fails.
set -euo pipefail

[ $# -eq 5 ] || { echo "usage: $0 QT_PREFIX PROGRAM.exe ICON.ico VERSION OUT_DIR" >&2; exit 2; }
qt="$(realpath "$1")" exe="$(realpath "$2")" icon="$(realpath "$3")" version="$4"
out="$(mkdir -p "$5" && cd "$5" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
triplet=x86_64-w64-mingw32
objdump=$triplet-objdump

name="korvane-$version"
work="$out/package"
stage="$work/$name"
rm -rf "$work"
mkdir -p "$stage/plugins/platforms" "$stage/plugins/styles" "$stage/translations"

# Where the DLLs come from: Qt's own, then the compiler's runtime (libstdc++, libgcc_s) and winpthread.
search=("$qt/bin")
for runtime in libstdc++-6.dll libwinpthread-1.dll; do
  found="$($triplet-g++-posix -print-file-name="$runtime")"
  [ -f "$found" ] || { echo "package-windows: the MinGW runtime $runtime is missing" >&2; exit 1; }
  search+=("$(dirname "$found")")
done
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
[ -d "$wine_dlls" ] || { echo "package-windows: Wine's DLLs ($wine_dlls) are missing: run scripts/lib/setup-windows.sh" >&2; exit 1; }

install -m 644 "$exe" "$stage/$(basename "$exe")"
install -m 644 "$qt/plugins/platforms/qwindows.dll" "$stage/plugins/platforms/"
install -m 644 "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/plugins/styles/"
install -m 644 /usr/share/qt6/translations/qtbase_zh_CN.qm "$stage/translations/"
install -m 644 "$here/LICENSE" "$stage/LICENSE.txt"
# Qt looks for its plugins and translations beside the program, not where it was built.
printf '[Paths]\r\nPrefix = .\r\nPlugins = plugins\r\nTranslations = translations\r\n' >"$stage/qt.conf"

imports() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }

declare -A seen=()
queue=("$stage/$(basename "$exe")" "$stage"/plugins/*/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
  file="${queue[0]}"
  queue=("${queue[@]:1}")
  while read -r dll; do
    key="${dll,,}"
    [ -n "$key" ] && [ -z "${seen[$key]:-}" ] || continue
    seen[$key]=1
    source=""
    for dir in "${search[@]}"; do
      # The import's spelling may differ in case from the file's.
      source="$(find "$dir" -maxdepth 1 -iname "$dll" -print -quit)"
      [ -n "$source" ] && break
    done
    if [ -n "$source" ]; then
      install -m 644 "$source" "$stage/$(basename "$source")"
      queue+=("$stage/$(basename "$source")")
    elif [[ "$key" == api-ms-win-* || "$key" == ext-ms-win-* ]]; then
      : # an API set, which Windows (10 and later, as Qt 6 needs) and Wine resolve to their own DLLs
    elif [ -z "$(find "$wine_dlls" -maxdepth 1 -iname "$dll" -print -quit)" ]; then
      echo "package-windows: $(basename "$file") needs $dll, which is neither built nor part of Windows" >&2
      exit 1
    fi
  done < <(imports "$file")
done
# The time of the source being packed: SOURCE_DATE_EPOCH, or the commit's (as the .deb's).
epoch="${SOURCE_DATE_EPOCH:-$(git -c safe.directory='*' -C "$here" log -1 --format=%ct 2>/dev/null || true)}"
[[ "$epoch" =~ ^[0-9]+$ ]] || epoch="$(dpkg-parsechangelog -l "$here/assets/debian/changelog" -S Timestamp)"
export SOURCE_DATE_EPOCH="$epoch"
"$triplet-strip" --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/plugins/*/*.dll

# Every file and folder gets one time, so that the archive and the setup are the same bytes for the same
# source (strip writes it into each program's and DLL's header too).
find "$stage" -type f -exec chmod 644 {} + # qt.conf too, whatever the umask
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

# The portable archive: one folder that runs from wherever it is unpacked. Zip keeps local times: UTC.
zip="$out/$name-win64.zip"
rm -f "$zip"
(cd "$work" && find "$name" -print | LC_ALL=C sort | TZ=UTC zip -q -X -D "$zip" -@)

# The setup program: makensis installs the same folder's files and the uninstaller deletes exactly those,
# then the folders, deepest first (RMDir leaves a folder that still holds anything else).
nsis_install="$work/files-install.nsh"
nsis_uninstall="$work/files-uninstall.nsh"
: >"$nsis_install"
: >"$nsis_uninstall"
while read -r dir; do
  rel="${dir#"$stage"}"
  printf 'SetOutPath "$INSTDIR%s"\n' "${rel//\//\\}" >>"$nsis_install"
  while read -r file; do
    printf 'File "%s"\n' "$file" >>"$nsis_install"
    rel_file="${file#"$stage"/}"
    printf 'Delete "$INSTDIR\\%s"\n' "${rel_file//\//\\}" >>"$nsis_uninstall"
  done < <(find "$dir" -maxdepth 1 -type f | LC_ALL=C sort)
done < <(find "$stage" -type d | LC_ALL=C sort)
find "$stage" -mindepth 1 -type d | LC_ALL=C sort -r | while read -r dir; do
  rel="${dir#"$stage"/}"
  printf 'RMDir "$INSTDIR\\%s"\n' "${rel//\//\\}" >>"$nsis_uninstall"
done
setup="$out/$name-setup.exe"
rm -f "$setup"
makensis -V2 -INPUTCHARSET UTF8 \
  -DVERSION="$version" -DSTAGE="$stage" -DEXE="$(basename "$exe")" -DICON="$icon" -DOUTFILE="$setup" \
  -DFILES_INSTALL="$nsis_install" -DFILES_UNINSTALL="$nsis_uninstall" \
  "$here/assets/windows/korvane.nsi"

echo "$zip"
echo "$setup"
