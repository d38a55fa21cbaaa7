#!/usr/bin/env bash
# Runs scripts/check-messages on the real tree (must pass) and on small planted trees.
set -u
src=$1
check="${PYTHON:-python3} $src/scripts/check-messages"
fail=0
expect() { # expect <wanted exit> <label> <root> [text the output must hold]
  $check "$3" >/tmp/check_messages.$$ 2>&1; got=$?
  if [ "$got" != "$1" ] || { [ -n "${4:-}" ] && ! grep -qF -- "$4" /tmp/check_messages.$$; }; then
    echo "FAIL: $2 (exit $got, wanted $1${4:+, output naming $4})"; cat /tmp/check_messages.$$; fail=1
  else echo "ok: $2"; fi
  rm -f /tmp/check_messages.$$
}
expect 0 "the tree reads and writes typed messages" "$src"

tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
# A tree that passes: the words named only in the message headers and the listed tests.
base() {
  rm -rf "$tmp/t"
  mkdir -p "$tmp/t/app" "$tmp/t/app/messages" "$tmp/t/device" "$tmp/t/controllers" "$tmp/t/mainwindow" \
           "$tmp/t/tests/app"
  echo 'int32_t w40; char a312[256];' >"$tmp/t/app/ModelMessage.h"
  echo 'map(s.deviceId, &H::w40);' >"$tmp/t/app/messages/DeviceMessages.h"
  echo 'QCOMPARE(m.w40, 7);' >"$tmp/t/tests/app/tst_model_messages.cpp"
  echo 'int d = event.deviceId; // w40 in a comment is no access' >"$tmp/t/device/Fine.cpp"
}
base; expect 0 "words only where they are named" "$tmp/t"
base; printf 'int a;\nint d = message->w16;\n' >"$tmp/t/device/Foo.cpp"
expect 1 "a source reading a word" "$tmp/t" "device/Foo.cpp:2:"
base; mkdir -p "$tmp/t/tests/plans"; echo 'std::memcpy(&x, m.a312, 4);' >"$tmp/t/tests/plans/tst_x.cpp"
expect 1 "a test reading an area" "$tmp/t" "tests/plans/tst_x.cpp:1:"
base; echo 'h.p32 = 0;' >"$tmp/t/mainwindow/Bar.h"
expect 1 "a header writing a pointer word" "$tmp/t" "mainwindow/Bar.h:1:"
exit $fail
