#!/usr/bin/env bash
# screenshots.sh PROGRAM: takes the README's pictures of the program again (scripts/screenshots.sh) and
# fails where one no longer looks like the committed one in docs/, so that they never go stale. A pixel
# counts as different where its colour is more than 10 % away; up to 0.02 % of a picture's pixels may
# differ (a glyph's edge rendered a shade apart), a single changed character does not pass.
set -euo pipefail
program=$(realpath "$1")
root=$(dirname "$(realpath "$0")")/../..
fresh=$(mktemp -d "${TMPDIR:-/tmp}/korvane-screenshots.XXXXXX")
trap 'rm -rf "$fresh"' EXIT
bash "$root/scripts/screenshots.sh" "$program" "$fresh"

stale=()
for committed in "$root"/docs/*.png; do
  name=$(basename "$committed")
  new=$fresh/$name
  [ -f "$new" ] || { echo "$name: the script no longer takes this picture"; stale+=("$name"); continue; }
  size=$(identify -format '%wx%h' "$committed")
  width=${size%x*} height=${size#*x}
  [ "$(identify -format '%wx%h' "$new")" = "$size" ] \
    || { echo "$name: $size committed, $(identify -format '%wx%h' "$new") now"; stale+=("$name"); continue; }
  raw=$(compare -metric AE -fuzz 10% "$committed" "$new" null: 2>&1 || true)
  [[ $raw =~ ^[0-9.e+]+$ ]] || { echo "$name: compare failed: $raw"; stale+=("$name"); continue; }
  differing=$(awk "BEGIN { printf \"%d\", $raw }")  # compare writes large counts as 1.2e+04
  allowed=$((width * height / 5000))
  echo "$name: $differing of $((width * height)) pixels differ (up to $allowed allowed)"
  [ "$differing" -le "$allowed" ] || stale+=("$name")
done
for new in "$fresh"/*.png; do
  [ -f "$root/docs/$(basename "$new")" ] || { echo "$(basename "$new"): not committed"; stale+=("$(basename "$new")"); }
done
if [ ${#stale[@]} -gt 0 ]; then
  keep=${TMPDIR:-/tmp}/korvane-screenshots-now
  rm -rf "$keep" && cp -r "$fresh" "$keep"
  echo "the program no longer looks as docs/ shows it: ${stale[*]} (the new pictures are in $keep;"
  echo "bash scripts/screenshots.sh writes them into docs/)"
  exit 1
fi
echo "the pictures in docs/ show the program as it looks"
