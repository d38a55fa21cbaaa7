#!/usr/bin/env bash
# The live video-window grid (3 x 3, window 4 showing a simulated device) with the CPU widget,
# on a virtual X display, saved as a PNG.
#   tools/screenshot/lumsel-grid.sh [build dir] [output dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$PWD/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
xvfb-run -a -s "-screen 0 1280x1024x24" \
  env QT_QPA_PLATFORM=xcb CORVANE_DIST_DIR="$build/dist" \
  "$build/tools/screenshot/lumsel/lumsel_shot" "$out/lumsel-grid.png"
ls -l "$out/lumsel-grid.png"
