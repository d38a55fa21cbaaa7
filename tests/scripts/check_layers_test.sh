#!/usr/bin/env bash
# Runs scripts/check-layers on the real tree (must pass) and on small planted trees (must fail).
set -u
src=$1
check="${PYTHON:-python3} $src/scripts/check-layers"
fail=0
expect() { # expect <wanted exit> <label> <root>
  $check "$3" >/tmp/check_layers.$$ 2>&1; got=$?
  if [ "$got" != "$1" ]; then echo "FAIL: $2 (exit $got, wanted $1)"; cat /tmp/check_layers.$$; fail=1
  else echo "ok: $2"; fi
  rm -f /tmp/check_layers.$$
}
expect 0 "the tree follows the layers" "$src"

tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
plant() { # plant <dir> <file> <include>
  rm -rf "$tmp/t"; mkdir -p "$tmp/t/$1"; printf '#include "%s"\n' "$3" >"$tmp/t/$1/$2"; }
plant app Foo.cpp "store/DataCenter.h";        expect 1 "app including store" "$tmp/t"
plant store Foo.h "device/LogicMdl.h";         expect 1 "store including device" "$tmp/t"
plant media Foo.cpp "device/SdkManager.h";     expect 1 "media including device" "$tmp/t"
plant device Foo.cpp "widgets/TitleDialog.h";  expect 1 "device including widgets" "$tmp/t"
plant widgets Foo.cpp "mainwindow/MainWidget.h"; expect 1 "widgets including a page" "$tmp/t"
plant playback Foo.cpp "device/RealPlayMdl.h"; expect 1 "a page including a model" "$tmp/t"
plant alarm Foo.cpp "media/PlaySdk.h";         expect 1 "a page including a library table" "$tmp/t"
plant emap Foo.cpp "playback/PlayBackDlg.h";   expect 1 "a page including another page" "$tmp/t"
plant store Foo.cpp "Foo.h"; : >"$tmp/t/store/Foo.h"; expect 1 "an include without its folder" "$tmp/t"
plant mainwindow MainWidget.cpp "device/LogicMdl.h"; expect 0 "the main window owning the hub" "$tmp/t"
plant device Foo.cpp "media/DecodeChannel.h";  expect 0 "device including media" "$tmp/t"
rm -rf "$tmp/t"; mkdir -p "$tmp/t/app" "$tmp/t/store"; : >"$tmp/t/app/Same.h"; : >"$tmp/t/store/Same.h"; expect 1 "two headers of one name" "$tmp/t"
exit $fail
