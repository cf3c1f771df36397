#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 made with debootstrap, as apt-get would on
# a new office machine, and starts the programs there: the commands' --version, the batch tool
# over a new ledger, and the window (offscreen) with an export on its command line, which must
# still be running after a few seconds. Not part of the test suite: it downloads a minimal
# Debian from the machine's apt mirror and needs root.
#
# Usage: scripts/package-check.sh [PACKAGE.deb]
# Without an argument the package is built first (the package preset, then cpack -G DEB).
# Where the machine does not allow a chroot (not root, no debootstrap, no network to the
# mirror, no /proc mount), it says so and exits 0.
set -euo pipefail
cd "$(dirname "$0")/.."

cannot() {
  echo "package-check: cannot check in a fresh system here: $*"
  echo "package-check: (the package itself is checked by the suite: ctest -R package.deb)"
  exit 0
}

[ "$(id -u)" -eq 0 ] || cannot "debootstrap and chroot need root"
command -v debootstrap >/dev/null || cannot "debootstrap is not installed (scripts/deps.sh package)"

deb="${1:-}"
if [ -z "$deb" ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake --preset package "${launcher[@]}" >/dev/null
  cmake --build --preset package
  (cd build/package && rm -f ./*.deb && cpack -G DEB >/dev/null)
  deb="$(ls build/package/ledger-translate_*_amd64.deb)"
fi
[ -f "$deb" ] || { echo "package-check: no package $deb"; exit 1; }

# The mirror apt uses on this machine.
mirror="$(sed -n 's/^URIs: *\([^ ]*\/debian\)$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1)"
[ -n "$mirror" ] || mirror="$(awk '$1 == "deb" && $2 ~ /\/debian\/?$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)"
[ -n "$mirror" ] || mirror="http://deb.debian.org/debian"

root="$(mktemp -d /var/tmp/package-check.XXXXXX)"
cleanup() {
  for m in proc dev/pts dev sys; do umount "$root/$m" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT

echo "package-check: debootstrap bookworm from $mirror into $root"
if ! debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1; then
  tail -n 5 "$root.log"
  rm -f "$root.log"
  cannot "debootstrap failed (no network to the mirror, or no room)"
fi
rm -f "$root.log"
mount -t proc proc "$root/proc" 2>/dev/null || cannot "cannot mount /proc in the chroot"
mount --bind /dev "$root/dev" 2>/dev/null || cannot "cannot bind /dev in the chroot"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp "$deb" "$root/tmp/"
cp samples/clinic/summary-of-sales.csv "$root/tmp/"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }
export DEBIAN_FRONTEND=noninteractive
in_root apt-get update -qq
in_root apt-get install -y -qq "/tmp/$(basename "$deb")"

failed=0
step() {
  local name="$1"
  shift
  if in_root "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failed=1; fi
}
step "ledger-batch --version" ledger-batch --version
step "xbtool --version" xbtool --version
step "xbview --help" xbview --help
step "man pages are installed" test -s /usr/share/man/man1/ledger-translate.1.gz
step "the launcher is installed" test -s /usr/share/applications/ledger-translate.desktop
step "ledger-batch init over the installed engine" sh -c 'mkdir -p /tmp/w && cd /tmp/w && ledger-batch init'
step "xbtool reads the new table" sh -c 'cd /tmp/w && xbtool struct A_ITOUT.DBF'
step "ledger-translate --version" ledger-translate --version
# The window as the launcher starts it (Exec=ledger-translate %f), offscreen: still up after
# five seconds (timeout ends it with 124) means it started and did not fail.
step "the window starts with an export on its command line" sh -c \
  'cd /tmp/w && QT_QPA_PLATFORM=offscreen timeout 5 ledger-translate /tmp/summary-of-sales.csv; [ $? -eq 124 ]'
step "the window imported the export (34 lines)" sh -c \
  '[ "$(xbtool dump /tmp/w/A_DATIN.DBF | tail -n +2 | wc -l)" -eq 34 ]'
if [ "$failed" -ne 0 ]; then
  echo "package-check: FAILED"
  exit 1
fi
echo "package-check: the package installs and starts on a fresh Debian 12"
