#!/usr/bin/env bash
# Runs scripts/check-layers on the real tree (must pass) and on small planted trees (must fail).
set -u
src=$1
check="${PYTHON:-python3} $src/scripts/check-layers"
fail=0
expect() { # expect <wanted exit> <label> <root> [a text the report must hold]
  $check "$3" >/tmp/check_layers.$$ 2>&1; got=$?
  if [ "$got" != "$1" ]; then echo "FAIL: $2 (exit $got, wanted $1)"; cat /tmp/check_layers.$$; fail=1
  elif [ -n "${4:-}" ] && ! grep -qF -- "$4" /tmp/check_layers.$$; then
    echo "FAIL: $2 (the report does not say: $4)"; cat /tmp/check_layers.$$; fail=1
  else echo "ok: $2"; fi
  rm -f /tmp/check_layers.$$
}
expect 0 "the tree follows the layers" "$src"

tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
plant() { # plant <dir> <file> <include>
  rm -rf "$tmp/t"; mkdir -p "$tmp/t/$1"; printf '#include "%s"\n' "$3" >"$tmp/t/$1/$2"; }
also() { mkdir -p "$tmp/t/$(dirname "$1")"; : >"$tmp/t/$1"; } # also <file>: a header beside the planted one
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
plant mainwindow ClientCore.cpp "device/SdkManager.h"; expect 0 "the client core owning the library list" "$tmp/t"
# Pages and widgets: no device/ header at all, whatever its name; of the main window only the
# public headers; both include forms read.
plant playback Foo.cpp "device/PlaybackListener.h"; expect 1 "a page including any device/ header" "$tmp/t"
plant widgets Foo.cpp "device/DDNSClient.h";     expect 1 "a widget including a device/ header" "$tmp/t"
plant mainwindow DeviceTreeWidget.cpp "device/LoginMdl.h"; expect 1 "a main-window file that owns no device logic" "$tmp/t"
plant emap Foo.cpp "mainwindow/MainWidget.h";    expect 1 "a page including a non-public main-window header" "$tmp/t"
plant emap Foo.cpp "mainwindow/PageRegistry.h";  expect 0 "a page including a public main-window header" "$tmp/t"
plant mainwindow Foo.cpp "mainwindow/MainWidget.h"; expect 0 "the main window including its own header" "$tmp/t"
plant_angle() { rm -rf "$tmp/t"; mkdir -p "$tmp/t/$1"; printf '#include <%s>\n' "$3" >"$tmp/t/$1/$2"; }
plant_angle alarm Foo.cpp "device/RealPlayMdl.h"; also device/RealPlayMdl.h; expect 1 "a page including <device/...>" "$tmp/t"
plant_angle sysmgmt Foo.cpp "mainwindow/ToolsWidget.h"; also mainwindow/ToolsWidget.h; expect 1 "a page including <mainwindow/...> not public" "$tmp/t"
plant_angle app Foo.h "store/DataCenter.h"; also store/DataCenter.h; expect 1 "<...> going up a layer" "$tmp/t"
plant_angle store Foo.cpp "QString"; expect 0 "<...> of a header outside the tree" "$tmp/t"
plant device Foo.cpp "media/DecodeChannel.h";  expect 0 "device including media" "$tmp/t"
rm -rf "$tmp/t"; mkdir -p "$tmp/t/app" "$tmp/t/store"; : >"$tmp/t/app/Same.h"; : >"$tmp/t/store/Same.h"; expect 1 "two headers of one name" "$tmp/t"
# Bare and partial names resolve to the folder that holds the header.
plant app Foo.cpp "DataCenter.h"; also store/DataCenter.h;       expect 1 "a bare name of a higher folder's header" "$tmp/t"
plant alarm Foo.cpp "DataCenter.h"; also store/DataCenter.h;     expect 0 "a bare name of a lower folder's header" "$tmp/t"
plant alarm Foo.cpp "RealPlayMdl.h"; also device/RealPlayMdl.h;  expect 1 "a page reaching a model by its bare name" "$tmp/t"
plant device Foo.cpp "DeviceSession.h"; also SDK/OvrelSDK/DeviceSession.h; expect 1 "the client including the adapter's inside" "$tmp/t"
plant device Foo.cpp "OvrelSDK.h"; also SDK/OvrelSDK/include/OvrelSDK.h; expect 0 "the client including the adapter's header" "$tmp/t"
plant platform/configure/src Foo.cpp "OvrelSDK.h"; also SDK/OvrelSDK/include/OvrelSDK.h; expect 0 "a platform layer including the adapter's header" "$tmp/t"
plant platform/ping/src Foo.cpp "app/InitLanguage.h";            expect 1 "a platform layer including the client" "$tmp/t"
plant SDK/OvrelSDK/p2p Foo.cpp "Clock.h"; also app/Clock.h;      expect 1 "the adapter including the client" "$tmp/t"
plant platform/kestrin Foo.cpp "Frame.h"; also platform/streamformat/include/Frame.h; expect 0 "a platform layer including the stream format" "$tmp/t"
plant media Foo.cpp "Ptz.h"; also tools/devsim/Ptz.h;            expect 1 "the client including a tool" "$tmp/t"
plant tools/devsim Foo.cpp "Kestrin.h"; also platform/kestrin/include/Kestrin.h; expect 0 "a tool including a platform layer" "$tmp/t"
plant programs/orbek Foo.cpp "device/NetSdk.h";                  expect 0 "the backup program on the client layers" "$tmp/t"
plant device Foo.cpp "OrbekLog.h"; also programs/orbek/OrbekLog.h; expect 1 "the client including a program" "$tmp/t"
plant widgets/lumsel/src Foo.cpp "Foo.h"; also widgets/lumsel/src/Foo.h; also widgets/lumsel/CMakeLists.txt; expect 0 "a library of its own in a client folder keeping its include paths" "$tmp/t"
# Every source file is on a floor: a new top-level folder is on none until the drawing names it,
# and a file straight in platform/, tools/ or programs/ is checked on that folder's floor.
plant newfloor Foo.cpp "mainwindow/MainWidget.h"; also mainwindow/MainWidget.h; expect 1 "a file in a new top-level folder" "$tmp/t" "newfloor/ is on no floor"
plant newfloor Foo.cpp "QString";                expect 1 "a file in a new top-level folder including nothing of the tree" "$tmp/t" "newfloor/ is on no floor"
plant builder Foo.cpp "QString";                 expect 1 "a new top-level folder whose name begins like a build folder's" "$tmp/t" "builder/ is on no floor"
plant out/app Foo.cpp "store/DataCenter.h"; : >"$tmp/t/out/CMakeCache.txt"; expect 0 "a build tree of another name (its generated files unread)" "$tmp/t"
plant runtime Foo.cpp "QString";                 expect 1 "a source file among the runtime files" "$tmp/t" "runtime/ is on no floor"
plant SDK/Other Foo.cpp "QString";               expect 1 "a folder beside the adapter" "$tmp/t" "SDK/Other/ is on no floor"
plant platform Foo.cpp "mainwindow/MainWidget.h"; also mainwindow/MainWidget.h; expect 1 "a file straight in platform/ including the main window's private header" "$tmp/t" "platform folders are below the client"
plant tools Foo.cpp "OrbekLog.h"; also programs/orbek/OrbekLog.h; expect 1 "a file straight in tools/ including a program" "$tmp/t" "no one includes a program"
plant programs Foo.cpp "store/DataCenter.h"; also store/DataCenter.h; expect 0 "a file straight in programs/ on the client layers" "$tmp/t"
# Outside a platform layer only its public headers.
plant devicemgmt Foo.cpp "Ping.h"; also platform/ping/include/Ping.h; expect 0 "a page including a platform layer's public header" "$tmp/t"
plant playback Foo.cpp "KestrinInternal.h"; also platform/kestrin/KestrinInternal.h; expect 1 "a page including a platform layer's inside" "$tmp/t" "only its public headers"
plant_angle mainwindow Foo.cpp "platform/ping/src/PingSocket.h"; also platform/ping/src/PingSocket.h; expect 1 "a page including <platform/.../src/...>" "$tmp/t" "only its public headers"
plant platform/durvel Foo.cpp "KestrinInternal.h"; also platform/kestrin/KestrinInternal.h; expect 1 "a platform layer including another one's inside" "$tmp/t" "only its public headers"
plant platform/kestrin Foo.cpp "KestrinInternal.h"; also platform/kestrin/KestrinInternal.h; expect 0 "a platform layer including its own inside" "$tmp/t"
exit $fail
