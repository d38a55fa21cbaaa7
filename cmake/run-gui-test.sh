#!/usr/bin/env bash
# Runs a GUI or end-to-end test with the xcb platform on an X server of its own, so the OpenGL
# renderer is exercised as on a desktop and tests running side by side never share the input
# focus or the pointer. Xvfb picks a free display itself (-displayfd), so parallel starts cannot
# race for one. Without Xvfb the test uses the X server named by DISPLAY, or runs offscreen.
set -u
# A test's X server has no D-Bus session bus. Without an address libdbus tries to start one for
# the display (Qt's accessibility bridge asks for the bus on the first item view): it forks, and
# under the address sanitizer the child of a many-threaded test can lock up before it execs, which
# leaves the test waiting on it forever. "disabled:" makes every session-bus connection fail at once.
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-disabled:}
if command -v Xvfb >/dev/null 2>&1; then
  fifo_dir=$(mktemp -d)
  mkfifo "$fifo_dir/display"
  # CORVANE_TEST_SCREEN names another screen (e.g. 800x600x24) for a test of a small one.
  Xvfb -displayfd 3 -screen 0 "${CORVANE_TEST_SCREEN:-1920x1080x24}" -nolisten tcp -noreset \
    3>"$fifo_dir/display" >/dev/null 2>&1 &
  xvfb=$!
  display=""
  # Xvfb names its display once it is ready, which takes a loaded machine a while: the limit only
  # keeps a server that never starts from holding the test up.
  read -r -t 120 display <"$fifo_dir/display" || true
  rm -rf "$fifo_dir"
  if [ -n "$display" ]; then
    export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
    "$@"
    status=$?
    # A test under watch for a failure seen once and never reproduced here runs a second time
    # after a failure, so that the first run's own report stays in the log for the next look
    # while the verdict is the second run's.
    if [ "$status" != 0 ] && [ -n "${CORVANE_TEST_RERUN_ONCE:-}" ]; then
      echo "run-gui-test: FAILED (exit $status), running once more: $CORVANE_TEST_RERUN_ONCE"
      "$@"
      status=$?
    fi
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    exit $status
  fi
  kill "$xvfb" 2>/dev/null
fi
if [ -n "${DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=xcb
else
  export QT_QPA_PLATFORM=offscreen
fi
exec "$@"
