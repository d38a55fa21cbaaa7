#!/usr/bin/env bash
# The demo's lifecycle, with scripts/demo itself run on a small tree of stand-ins: a build step
# that lays out a runnable tree and counts its runs, a client program that restarts itself
# detached once (as Log Out does) and a simulated device that notes what it hears on its standard
# input and when it ends. Checks that the devices outlive the first program while the restarted
# one runs and end with the last; that the terminal still reaches them after the restart; that a
# second start while the demo runs says so, fails and touches neither the tree nor the devices;
# and that Ctrl+C stops the devices and names a program that still runs.
#   demo_lifecycle_test.sh <source dir> <stand-in client program>
set -u
src=$1
stand_in=$2
limit=60 # seconds: only ends a wait for something that never comes

tmp=$(mktemp -d)
pids_to_end=()
cleanup() {
  # What the demo said, for a check that failed.
  if [ "$fail" -ne 0 ]; then
    for out in "$tmp"/run*/out; do [ -f "$out" ] && { echo "--- $out"; cat "$out"; }; done
  fi
  # Stand-ins a failed check left running end through their control files.
  for d in "$tmp"/run*; do [ -d "$d" ] && touch "$d/restart" "$d/quit"; done
  for p in "${pids_to_end[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
fail=0
trap cleanup EXIT
ok() { echo "ok: $1"; }
bad() { echo "FAIL: $1"; fail=1; }
# wait_for <what> <command...>: polls until the command succeeds, at most $limit seconds.
wait_for() {
  local what=$1 deadline=$((SECONDS + limit))
  shift
  until "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      bad "$what (waited ${limit}s)"
      return 1
    fi
    sleep 0.1
  done
  ok "$what"
}
logged() { grep -q -- "$2" "$1" 2>/dev/null; } # logged <file> <text>
alive() { kill -0 "$1" 2>/dev/null; }
gone() { ! kill -0 "$1" 2>/dev/null; }
pid_of() { sed -n "s/^$2 \([0-9]*\).*/\1/p" "$1" | head -1; } # pid_of <log> <word>

# The tree: scripts/demo itself, a build step of stand-ins, the demo's data files.
tree="$tmp/tree"
mkdir -p "$tree/scripts" "$tree/tools/devsim"
cp "$src/scripts/demo" "$tree/scripts/demo"
printf '[lan]\n' >"$tree/tools/devsim/demo.conf"
printf '<Data/>\n' >"$tree/tools/devsim/demo-data.xml"
: >"$tree/tools/devsim/demo-map.info"
cat >"$tree/scripts/build" <<EOF
#!/usr/bin/env bash
set -e
cd "\$(dirname "\$0")/.."
mkdir -p "\$BUILD_DIR"
echo build >>"\$BUILD_DIR/builds.log"
dist="\$BUILD_DIR/dist"
mkdir -p "\$dist/bin" "\$dist/Resources" "\$dist/Language" "\$dist/User/admin" "\$BUILD_DIR/demo-data/maps"
cp "$stand_in" "\$dist/bin/Corvane3"
cp "$tmp/devsim" "\$dist/bin/devsim"
: >"\$BUILD_DIR/demo-data/maps/floor.png"
EOF
# The simulated device: notes its start, each line it reads and its end (on the demo's stop
# signal). It reads until its input ends and then runs on until it is stopped, as devsim does.
cat >"$tmp/devsim" <<'EOF'
#!/usr/bin/env bash
log="$DEMO_TEST_DIR/devsim.log"
idle=""
trap 'echo "ended $$" >>"$log"; [ -n "$idle" ] && kill "$idle"; exit 0' TERM HUP
echo "started $$ $*" >>"$log"
while IFS= read -r line; do echo "heard $line" >>"$log"; done
sleep infinity &
idle=$!
wait "$idle"
EOF
chmod +x "$tree/scripts/build" "$tmp/devsim"
export BUILD_DIR="$tmp/build"
builds() { wc -l <"$BUILD_DIR/builds.log" 2>/dev/null || echo 0; }

# start_demo <run>: runs scripts/demo with its own control folder, its input from a pipe the test
# writes to (fd 7), its own process group (Ctrl+C reaches the group), SIGINT as a terminal's
# foreground gives it; leaves its pid in $demo_pid.
start_demo() {
  run="$tmp/$1"
  mkdir -p "$run"
  mkfifo "$run/input"
  exec 7<>"$run/input"
  DEMO_TEST_DIR="$run" setsid env --default-signal=INT "$tree/scripts/demo" <&7 \
    >"$run/out" 2>&1 &
  demo_pid=$!
  pids_to_end+=("$demo_pid")
}

# A second start while the demo runs: refused before anything is built or copied.
second_start_refused() { # <label> <pid it must name>
  local before out
  before=$(builds)
  touch "$BUILD_DIR/demo/bin/.left-alone"
  # Should it start all the same, its program ends at once and so does it.
  mkdir -p "$tmp/run-refused"
  touch "$tmp/run-refused/restart" "$tmp/run-refused/quit"
  out=$(DEMO_TEST_DIR="$tmp/run-refused" "$tree/scripts/demo" </dev/null 2>&1)
  local rc=$?
  if [ "$rc" -eq 0 ]; then bad "$1: a second start exits non-zero (exit 0)"; else ok "$1: a second start exits $rc"; fi
  if grep -q "already running" <<<"$out" && grep -q "pid $2:" <<<"$out"; then
    ok "$1: it says the demo runs and names pid $2"
  else
    bad "$1: it says the demo runs and names pid $2; it said: $out"
  fi
  [ "$(builds)" = "$before" ] && ok "$1: nothing built" || bad "$1: it built"
  [ -e "$BUILD_DIR/demo/bin/.left-alone" ] && ok "$1: the running tree is not copied over" ||
    bad "$1: the running tree was copied over"
  rm -f "$BUILD_DIR/demo/bin/.left-alone"
}

# --- A restart by the program keeps the devices; they end with the last program ----------------
start_demo run1
wait_for "the devices start" logged "$run/devsim.log" "^started" || exit 1
wait_for "the program starts" logged "$run/client.log" "^started" || exit 1
sim=$(pid_of "$run/devsim.log" started)
first=$(pid_of "$run/client.log" started)
echo "alarm 0 0 motion on" >&7
wait_for "the terminal's line reaches the devices" logged "$run/devsim.log" "^heard alarm 0 0 motion on"
second_start_refused "while the first program runs" "$first"

touch "$run/restart"
wait_for "the program starts again" logged "$run/client.log" "^restarted" || exit 1
restarted=$(pid_of "$run/client.log" restarted)
wait_for "the first program has ended" gone "$first"
# Nothing is to happen now: a pause only to show that the devices are not stopped.
sleep 3
alive "$sim" && ok "the devices run on while the restarted program runs" ||
  bad "the devices run on while the restarted program runs"
alive "$demo_pid" && ok "scripts/demo waits for the restarted program" ||
  bad "scripts/demo waits for the restarted program"
echo "alarm 0 1 motion on" >&7
wait_for "the terminal still reaches the devices after the restart" \
  logged "$run/devsim.log" "^heard alarm 0 1 motion on"
second_start_refused "while the restarted program runs" "$restarted"
alive "$sim" && ok "the refused start leaves the devices running" ||
  bad "the refused start leaves the devices running"

touch "$run/quit"
wait_for "the devices end with the last program" logged "$run/devsim.log" "^ended"
wait_for "scripts/demo ends then" gone "$demo_pid"
wait "$demo_pid"
rc=$?
[ "$rc" -eq 0 ] && ok "scripts/demo exits 0" || bad "scripts/demo exits 0 (exit $rc)"
exec 7>&-

# --- Ctrl+C stops the devices and names the program that still runs ---------------------------
start_demo run2
wait_for "the devices start again" logged "$run/devsim.log" "^started" || exit 1
wait_for "the program starts again" logged "$run/client.log" "^started" || exit 1
touch "$run/restart"
wait_for "the program restarts" logged "$run/client.log" "^restarted" || exit 1
restarted=$(pid_of "$run/client.log" restarted)
pids_to_end+=("$restarted")
wait_for "scripts/demo says the program runs again" logged "$run/out" "runs again"
kill -INT -- "-$demo_pid"
wait_for "Ctrl+C stops the devices" logged "$run/devsim.log" "^ended"
wait_for "scripts/demo ends on Ctrl+C" gone "$demo_pid"
wait "$demo_pid"
rc=$?
[ "$rc" -ne 0 ] && ok "scripts/demo exits $rc on Ctrl+C" || bad "scripts/demo exits non-zero on Ctrl+C"
alive "$restarted" && ok "the restarted program is not the terminal's: it runs on" ||
  bad "the restarted program runs on"
grep -q "still runs without them (pid $restarted)" "$run/out" &&
  ok "scripts/demo names the program left running" ||
  bad "scripts/demo names the program left running; it said: $(cat "$run/out")"
exec 7>&-
second_start_refused "while a program of the demo runs alone" "$restarted"
touch "$run/quit"
wait_for "the program left running ends" gone "$restarted"

exit $fail
