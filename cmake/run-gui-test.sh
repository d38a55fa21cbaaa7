#!/bin/sh
# Runs a GUI or end-to-end test on the X server named by DISPLAY (xvfb-run in scripts/test), so
# the OpenGL renderer is exercised as on a desktop; without a display the test runs offscreen.
if [ -n "${DISPLAY:-}" ] && [ -z "${CORVANE_TEST_OFFSCREEN:-}" ]; then
  QT_QPA_PLATFORM=xcb
else
  QT_QPA_PLATFORM=offscreen
fi
export QT_QPA_PLATFORM
exec "$@"
