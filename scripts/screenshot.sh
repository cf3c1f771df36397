#!/usr/bin/env bash
# Makes the README's pictures of the window: builds ledger-translate, sets up a working directory
# from the clinic sample, starts the window under a virtual X server, opens and translates the
# sample export with real mouse and key events, and saves screenshots of the Translate page
# (docs/window-translated.png) and of the Translation Setup page with an item's drop-down list
# open (docs/window-setup.png).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake --preset release >/dev/null
cmake --build --preset release --target ledger-translate ledger-batch xbengine
bin="$PWD/build/release/bin"
sample="$PWD/samples/clinic"
out="$PWD/docs"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
"$bin/ledger-batch" --dir "$work" init >/dev/null
"$bin/ledger-batch" --dir "$work" items import "$sample/items.csv" >/dev/null
"$bin/ledger-batch" --dir "$work" translations import "$sample/translations.csv" >/dev/null
cp "$sample/summary-of-sales.csv" "$work/"

export bin work out
unset QT_QPA_PLATFORM
LC_ALL=C xvfb-run -a -s "-screen 0 840x630x24" bash -c '
  set -e
  cd "$work"
  "$bin/ledger-translate" & pid=$!
  for _ in $(seq 100); do xdotool search --name "Translate Vellorin" >/dev/null 2>&1 && break; sleep 0.1; done
  sleep 1
  xdotool mousemove 280 136 click 1
  for _ in $(seq 100); do xdotool search --name "^Open" >/dev/null 2>&1 && break; sleep 0.1; done
  sleep 0.5
  xdotool key ctrl+a; xdotool type "$work/summary-of-sales.csv"; xdotool key Return
  sleep 0.5
  xdotool mousemove 375 136 click 1
  sleep 0.5
  xwd -root -silent | convert xwd:- "$out/window-translated.png"
  xdotool mousemove 200 68 click 1
  sleep 1
  xdotool mousemove 430 232 click 1
  sleep 1
  xdotool mousemove 489 232 click 1
  sleep 2
  xwd -root -silent | convert xwd:- "$out/window-setup.png"
  kill $pid'
echo "written: $out/window-translated.png $out/window-setup.png"
