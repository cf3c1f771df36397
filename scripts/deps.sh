#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, where they are missing.
# Usage: scripts/deps.sh build|test|bench|package
set -euo pipefail

build_pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev fonts-liberation2 help2man)
bench_pkgs=(bc time libqt6sql6-sqlite)
# The Debian package and its checks: cpack's dependency scan, the validators, lintian, the
# chroot of scripts/package-check.sh, the icons' renderer (packaging/make-icons.sh).
package_pkgs=(dpkg-dev fakeroot binutils file man-db groff-base desktop-file-utils appstream lintian
  debootstrap librsvg2-bin bsdextrautils)
test_pkgs=(locales python3 python3-dbf python3-dbfread libdbd-xbase-perl libtime-parsedate-perl dbview pgdbf
  xvfb xauth xdotool x11-apps imagemagick)

pkgs=("${build_pkgs[@]}")
case "${1:-build}" in
  test) pkgs+=("${test_pkgs[@]}" "${package_pkgs[@]}") ;;
  package) pkgs+=("${package_pkgs[@]}") ;;
  bench) pkgs+=("${bench_pkgs[@]}") ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
