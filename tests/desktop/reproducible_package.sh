#!/usr/bin/env bash
# reproducible_package.sh DEB BUILD_DIR WORK: the package DEB, made from BUILD_DIR, must come out the same,
# byte for byte, from a second clean build of the same source elsewhere: a fresh copy of the source at
# another path, every file with the time of the copy (as a fresh checkout has), configured and built into
# a new folder under another umask, and packaged minutes later. On a difference it names the archive
# members and the packaged files that differ. Run by debian_package.sh; WORK is its temporary folder.
set -euo pipefail
deb=$(realpath "$1")
build=$(realpath "$2")
work=$3
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
source_dir=$(cache CMAKE_HOME_DIRECTORY)

# The second build keeps the first one's layout relative to the folder that holds the source (a build
# folder inside the source, or beside it), since generated files name the sources by relative paths.
second=$work/second/elsewhere
parent=$(dirname "$source_dir")
copy=$second/$(basename "$source_dir")
case "$build/" in
  "$parent"/*) build2=$second/${build#"$parent"/} ;;
  *) build2=$copy/build
     echo "note: $build lies outside $parent; the second build goes to $copy/build, another layout" ;;
esac
mkdir -p "$copy"
git() { command git -c safe.directory='*' "$@"; }  # as the package reads it (debian/source_date.cmake)
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  # A clone at the same commit (its time dates the package), with the working tree's files over it.
  git clone -q --shared --no-checkout "$source_dir" "$copy"
  git -C "$copy" update-ref --no-deref HEAD "$(git -C "$source_dir" rev-parse HEAD)"
  (cd "$source_dir" && git ls-files -z -co --exclude-standard | tar --null -T - -cf -) | tar -xmf - -C "$copy"
else
  tar -C "$source_dir" --exclude="./${build#"$source_dir"/}" -cf - . | tar -xmf - -C "$copy"
fi

other_umask=0077
[ "$(umask)" != 0077 ] || other_umask=0022
echo "second build: $copy into $build2, umask $other_umask"
# Only what the package holds is built (no tests, no benchmarks), and the icon's generator.
(
  umask $other_umask
  cmake -S "$copy" -B "$build2" -DBUILD_TESTING=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    -DCMAKE_BUILD_TYPE="$(cache CMAKE_BUILD_TYPE)" -DCMAKE_CXX_COMPILER="$(cache CMAKE_CXX_COMPILER)" \
    -DCMAKE_CXX_FLAGS="$(cache CMAKE_CXX_FLAGS)" -DKORVANE_INSTALL_GAMESDIR="$(cache KORVANE_INSTALL_GAMESDIR)"
  cmake --build "$build2" -j"$(nproc)" --target korvane korvane_compressed_docs korvane_icon_generator
  cpack -G DEB -B "$second/package" --config "$build2/CPackConfig.cmake"
) >"$work/second-build.log" 2>&1 || { tail -n 40 "$work/second-build.log"; exit 1; }
deb2=$(ls "$second"/package/korvane_*.deb)

# The committed icon is exactly what its generator draws.
QT_QPA_PLATFORM=offscreen "$build2/korvane_icon_generator" "$work/icon.png"
cmp "$work/icon.png" "$copy/assets/korvane.png" \
  || { echo "assets/icon_generator.cpp no longer draws assets/korvane.png: regenerate the icon"; exit 1; }

if cmp -s "$deb" "$deb2"; then
  echo "a second build elsewhere, later, under umask $other_umask gives the same package, byte for byte"
  exit 0
fi
echo "the package differs from the one the second build made ($deb2):"
# What differs, from the outside in: the archive's members, the listings of its two tars, the files.
diff --label first --label second <(ar tv "$deb") <(ar tv "$deb2") || true
for n in 1 2; do
  mkdir -p "$work/cmp$n/members" "$work/cmp$n/control" "$work/cmp$n/data"
  (cd "$work/cmp$n/members" && ar x "$([ $n = 1 ] && echo "$deb" || echo "$deb2")")
  tar -xf "$work/cmp$n"/members/control.tar.* -C "$work/cmp$n/control"
  tar -xf "$work/cmp$n"/members/data.tar.* -C "$work/cmp$n/data"
done
for m in debian-binary control.tar.gz data.tar.gz; do
  cmp -s "$work/cmp1/members/$m" "$work/cmp2/members/$m" || echo "member $m differs"
done
for t in control data; do
  diff --label "first $t" --label "second $t" <(tar -tvf "$work/cmp1"/members/$t.tar.*) \
    <(tar -tvf "$work/cmp2"/members/$t.tar.*) || true
  (cd "$work/cmp1/$t" && find . -type f | sort) | while read -r f; do
    [ -f "$work/cmp2/$t/$f" ] || continue
    cmp -s "$work/cmp1/$t/$f" "$work/cmp2/$t/$f" && continue
    echo "file $f differs: $(cmp "$work/cmp1/$t/$f" "$work/cmp2/$t/$f" 2>&1 | sed 's/.*differ: //')"
    if file "$work/cmp1/$t/$f" | grep -q ELF; then
      for n in 1 2; do readelf -n "$work/cmp$n/$t/$f" | sed -n "s/.*Build ID/  build $n: build ID/p"; done
      grep -caF -e "$source_dir" -e "$copy" "$work/cmp1/$t/$f" "$work/cmp2/$t/$f" | sed 's/^/  source paths in /' || true
    fi
  done
done
exit 1
