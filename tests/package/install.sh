#!/usr/bin/env bash
# cmake --install into a temporary prefix, then the installed programs run from there: the
# library, its run path and the files of the desktop must all be in the prefix, and nothing
# may land outside it.
# Usage: install.sh BUILD_DIR VERSION SOURCE_DIR
source "$(dirname "$0")/common.bash"
build="$1"
version="$2"
src="$3"
# Sanitized builds: the GUI toolkit's own allocations at exit are no fault of the program.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export QT_QPA_PLATFORM=offscreen
unset LD_LIBRARY_PATH

# Installed under a staging root: whatever lands there beside the prefix was meant for outside
# it. The tree is relocatable, so the programs run from the staged prefix.
root="$work/root"
ok "cmake --install into a prefix" env DESTDIR="$root" cmake --install "$build" --prefix /opt/lt
same "every installed file is inside the prefix" "" "$(find "$root" ! -type d | grep -v "^$root/opt/lt/" || true)"
prefix="$root/opt/lt"

libdir="$(cd "$prefix" && find * -name 'libxbengine.so.*.*' -printf '%h\n' | head -n1)"
ok "the library is installed with its version" test -f "$prefix/$libdir/libxbengine.so.$version"
soname="$(objdump -p "$prefix/$libdir/libxbengine.so.$version" | awk '$1 == "SONAME" { print $2 }')"
same "the library names its major version" "libxbengine.so.${version%%.*}" "$soname"
ok "the C header is installed" test -f "$prefix/include/xbengine.h"
ok "the library answers at its name" test -e "$prefix/$libdir/libxbengine.so"
for f in share/applications/ledger-translate.desktop \
  share/metainfo/example.ledgertranslate.LedgerTranslate.metainfo.xml \
  share/icons/hicolor/scalable/apps/ledger-translate.svg \
  share/icons/hicolor/48x48/apps/ledger-translate.png \
  share/icons/hicolor/256x256/apps/ledger-translate.png \
  share/doc/ledger-translate/copyright; do
  ok "installed: $f" test -s "$prefix/$f"
done

# The programs from the prefix, the installed ledger-translate on the offscreen platform.
for p in ledger-translate ledger-batch xbtool xbview; do
  same "$p --version" "$p $version" "$("$prefix/bin/$p" --version 2>&1)"
  ok "$p --help" "$prefix/bin/$p" --help
  ok "$p(1) is installed" test -s "$prefix/share/man/man1/$p.1.gz"
done
cd "$work"
ok "xbtool creates a table" "$prefix/bin/xbtool" create T.DBF "CODE,C,8,0;AMT,N,10,2"
printf '"A1",1.5\r\n"B2",2.25\r\n' >rows.csv
ok "xbtool appends rows" "$prefix/bin/xbtool" append T.DBF rows.csv
same "xbtool dumps them" \
  "$(printf '"RECNO","DELETED","CODE","AMT"\r\n"1","","A1","      1.50"\r\n"2","","B2","      2.25"\r\n')" \
  "$("$prefix/bin/xbtool" dump T.DBF 2>&1)"
mkdir ledger
ok "ledger-batch init binds the installed engine" "$prefix/bin/ledger-batch" --dir ledger init
# The engine the programs bind is the installed one, not the build tree's.
same "ledger-batch binds the library of the prefix" "$(readlink -f "$prefix/$libdir/libxbengine.so")" \
  "$(readlink -f "$(LD_DEBUG=files "$prefix/bin/ledger-batch" --dir ledger items list 2>&1 >/dev/null |
    sed -n 's/.*file=\([^ ]*libxbengine[^ ]*\) .*generating link map.*/\1/p' | head -n1)")"
same "xbtool links the library of the prefix" "$(readlink -f "$prefix/$libdir/libxbengine.so")" \
  "$(readlink -f "$(ldd "$prefix/bin/xbtool" | awk '$1 ~ /libxbengine/ { print $3 }')")"
ok "ledger-batch made the tables" test -f ledger/A_ItIn.dbf
ok "ledger-batch lists the empty item list" "$prefix/bin/ledger-batch" --dir ledger items list

# The window as its launcher starts it, with an export named on its command line: it imports it
# after the start-up (the 34 lines of the clinic sample reach the incoming table), and runs on.
# The window holds the table exclusively: its growth on disk shows the import, the count is
# read once the window is gone.
lines() { "$prefix/bin/xbtool" dump ledger/A_DATIN.DBF 2>/dev/null | tail -n +2 | wc -l; }
size() { stat -c %s ledger/A_DATIN.DBF; }
empty="$(size)"
(cd ledger && exec "$prefix/bin/ledger-translate" "$src/samples/clinic/summary-of-sales.csv") \
  >"$work/window.log" 2>&1 &
window=$!
last=-1
for _ in $(seq 150); do
  sleep 0.2
  now="$(size)"
  [ "$now" -gt "$empty" ] && [ "$now" -eq "$last" ] && break
  last="$now"
  kill -0 "$window" 2>/dev/null || break
done
ok "the window is running" kill -0 "$window"
kill "$window" 2>/dev/null || true
wait "$window" 2>/dev/null || true
same "the window imported the export named on its command line" 34 "$(lines)"
finish
