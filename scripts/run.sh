#!/usr/bin/env bash
# Installs what building and running need (scripts/setup.sh), builds the program into build/ (or
# $KORVANE_BUILD_DIR) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh --target korvane
exec "${KORVANE_BUILD_DIR:-build}/src/korvane"
