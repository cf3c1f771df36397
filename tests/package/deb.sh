#!/usr/bin/env bash
# The Debian package: a release build of its own (no sanitizer, prefix /usr), cpack -G DEB, then
# the package's fields, file list and computed dependencies as dpkg-deb shows them, and lintian.
# Usage: deb.sh SOURCE_DIR PACKAGE_BUILD_DIR VERSION
source "$(dirname "$0")/common.bash"
src="$1"
build="$2"
version="$3"
for tool in dpkg-deb dpkg-shlibdeps lintian help2man; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/deps.sh package installs it)"
    exit 77
  fi
done

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cd "$src"
ok "configure the package build" cmake --preset package -B "$build" "${launcher[@]}"
ok "build it" cmake --build "$build"
rm -f "$build"/*.deb
ok "cpack -G DEB" cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build"
deb="$build/ledger-translate_${version}_amd64.deb"
ok "the package is named ledger-translate_VERSION_amd64.deb" test -f "$deb"
[ -f "$deb" ] || finish

field() { dpkg-deb -f "$deb" "$1"; }
same "Package" "ledger-translate" "$(field Package)"
same "Version" "$version" "$(field Version)"
same "Architecture" "amd64" "$(field Architecture)"
ok "Maintainer is a name and an address" grep -qE '^[^<>]+ <[^@ ]+@[^> ]+>$' <<<"$(field Maintainer)"
ok "Section" test -n "$(field Section)"
ok "Description has a summary and a body" test "$(field Description | wc -l)" -ge 2
# Computed from the binaries: the C and C++ runtimes and the Qt 6 widgets.
field Depends | tr ',' '\n' | awk '{ print $1 }' >"$work/depends"
for lib in libc6 libstdc++6 libgcc-s1 libqt6widgets6 libqt6gui6 libqt6core6; do
  ok "Depends on $lib" grep -qxF "$lib" "$work/depends"
done

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's:^\./:/:' >"$work/files"
for f in /usr/bin/ledger-translate /usr/bin/ledger-batch /usr/bin/xbtool /usr/bin/xbview \
  /usr/lib/x86_64-linux-gnu/libxbengine.so.$version /usr/include/xbengine.h \
  /usr/share/applications/ledger-translate.desktop \
  /usr/share/metainfo/example.ledgertranslate.LedgerTranslate.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/ledger-translate.svg \
  /usr/share/icons/hicolor/128x128/apps/ledger-translate.png \
  /usr/share/man/man1/ledger-translate.1.gz /usr/share/man/man1/ledger-batch.1.gz \
  /usr/share/man/man1/xbtool.1.gz /usr/share/man/man1/xbview.1.gz \
  /usr/share/doc/ledger-translate/copyright /usr/share/doc/ledger-translate/changelog.gz; do
  ok "holds $f" grep -qxF "$f" "$work/files"
done
same "nothing outside /usr" "" "$(grep -v '^/usr/' "$work/files" | grep -vx '/' || true)"
dpkg-deb -c "$deb" | awk '$1 ~ /^l/ { print $6, $8 }' | sed 's:^\./:/:' >"$work/links"
ok "libxbengine.so.0 links to the library" grep -qxF "/usr/lib/x86_64-linux-gnu/libxbengine.so.${version%%.*} libxbengine.so.$version" "$work/links"

# The binaries: stripped, no run path outside the package's own directories, the library's
# SONAME and the ldconfig trigger for it.
mkdir "$work/x"
dpkg-deb -x "$deb" "$work/x"
dpkg-deb -e "$deb" "$work/x/DEBIAN"
same "the library's SONAME" "libxbengine.so.${version%%.*}" \
  "$(objdump -p "$work/x/usr/lib/x86_64-linux-gnu/libxbengine.so.$version" | awk '$1 == "SONAME" { print $2 }')"
ok "an ldconfig trigger" grep -q ldconfig "$work/x/DEBIAN/triggers"
ok "a shlibs file for the library" grep -q "^libxbengine ${version%%.*} " "$work/x/DEBIAN/shlibs"

lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
sed 's/^/  lintian: /' "$work/lintian"
same "lintian reports no error" "" "$(grep '^E:' "$work/lintian" || true)"
finish
