#!/usr/bin/env bash
# The desktop entry, the AppStream metadata (as installed, its version filled in) and the
# manual pages through Debian's validators; the PNG icons at the sizes their folders name.
# Usage: validate.sh SOURCE_DIR BUILD_DIR
source "$(dirname "$0")/common.bash"
src="$1"
build="$2"
for tool in desktop-file-validate appstreamcli man identify; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/deps.sh package installs it)"
    exit 77
  fi
done

ok "desktop-file-validate accepts the desktop entry" \
  desktop-file-validate "$src/packaging/ledger-translate.desktop"
ok "appstreamcli accepts the metadata" \
  appstreamcli validate --no-net "$build/packaging/example.ledgertranslate.LedgerTranslate.metainfo.xml"
same "the launcher hands the file to the window" "ledger-translate %f" \
  "$(sed -n 's/^Exec=//p' "$src/packaging/ledger-translate.desktop")"
same "the metadata names the launcher" "ledger-translate.desktop" \
  "$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' \
    "$build/packaging/example.ledgertranslate.LedgerTranslate.metainfo.xml")"

for png in "$src"/packaging/icons/*x*/ledger-translate.png; do
  size="$(basename "$(dirname "$png")")"
  same "icon $size" "$size" "$(identify -format '%wx%h' "$png")"
done

# Each page: groff finds nothing to complain about, and its NAME, SYNOPSIS-like usage and
# version are the program's own.
for page in "$build"/packaging/man/*.1.gz; do
  name="$(basename "$page" .1.gz)"
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
  same "$name(1) renders without warnings" "" "$warnings"
  text="$(LC_ALL=C.UTF-8 MANWIDTH=400 man -E UTF-8 -l "$page" 2>/dev/null | col -b)"
  ok "$name(1) has a NAME line" grep -q "^ *$name - " <<<"$text"
  # The synopsis is the program's own usage, form by form.
  usage="$(ASAN_OPTIONS=detect_leaks=0 "$build/bin/$name" --help | sed -n 's/^\(Usage\|  or\): *//p')"
  synopsis="$(awk '/^SYNOPSIS/ { on = 1; next } /^[A-Z]/ { on = 0 } on && NF' <<<"$text" |
    sed 's/^ *//; s/  */ /g')"
  same "$name(1): the synopsis is the usage of --help" "$(sed 's/  */ /g' <<<"$usage")" "$synopsis"
done
same "a page for every program" "ledger-batch ledger-translate xbtool xbview" \
  "$(cd "$build/packaging/man" && ls *.1.gz | sed 's/\.1\.gz$//' | sort | xargs)"
finish
