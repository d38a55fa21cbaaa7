#!/usr/bin/env bash
# Starts the demo (simulated devices and the program in the demo tree) on a virtual X display,
# logs in as "admin" with the empty password by pressing Return in the login dialog, and saves
# the screen after the login dialog appears and after the main window has run for a while.
#   tools/screenshot/program.sh [build dir] [output dir] [seconds]
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$PWD/screenshots}
wait_s=${3:-8}
mkdir -p "$out"
out=$(cd "$out" && pwd)
demo="$build/demo"
[ -x "$demo/bin/Corvane3" ] || { echo "run scripts/demo once first (it lays out $demo)"; exit 1; }
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  set -e
  "$0/bin/devsim" "$3/tools/devsim/demo.conf" >/dev/null 2>&1 & sim=$!
  "$0/bin/Corvane3" >"$1/program.log" 2>&1 & app=$!
  sleep 3
  import -window root "$1/program-login.png"
  xdotool key Return
  sleep "$2"
  import -window root "$1/program-main.png"
  kill $app $sim 2>/dev/null || true
  wait $app 2>/dev/null || true
' "$demo" "$out" "$wait_s" "$root"
ls -l "$out"/program-*.png
