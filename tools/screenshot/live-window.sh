#!/usr/bin/env bash
# Shows a simulated device's live stream in a window on a virtual X display, through the
# program's adapter, play library, decode channel and window player, once with the OpenGL
# renderer (named, as the tests name it, instead of the program's own choice) and once with the
# QImage renderer forced, and saves each window as a PNG.
#   tools/screenshot/live-window.sh [build dir] [output dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$PWD/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
xvfb-run -a -s "-screen 0 1280x1024x24" \
  env QT_QPA_PLATFORM=xcb CORVANE_RENDERER=opengl CORVANE_DIST_DIR="$build/dist" CORVANE_SHOT_DIR="$out" \
  "$build/tests/e2e/tst_live_gui_e2e_render"
ls -l "$out"/live-*.png
