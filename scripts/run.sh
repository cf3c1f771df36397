#!/usr/bin/env bash
# Builds the release preset and runs the program on the clinic sample. On first use the working
# directory work-demo/ is set up from the sample (the four tables, the item list and the
# translation table). With a display (DISPLAY or WAYLAND_DISPLAY set) the window opens on that
# directory: "Open file" offers the sample export there. Without one, the sample export is
# translated by the batch tool instead, the summary shown and the file written printed.
# scripts/xbtool-demo.sh shows the same import through the engine's own tool.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake --preset release >/dev/null
# Only what the job needs: the window, the batch tool and the engine library they load.
cmake --build --preset release --target ledger-translate ledger-batch xbengine xbtool
bin="$PWD/build/release/bin"
sample="$PWD/samples/clinic"
work="${XB_DEMO_DIR:-$PWD/work-demo}"

run() {
  echo "\$ ledger-batch $*"
  "$bin/ledger-batch" "$@"
  echo
}

mkdir -p "$work"
if [ ! -e "$work/A_ITOUT.DBF" ]; then
  run --dir "$work" init
  run --dir "$work" items import "$sample/items.csv"
  run --dir "$work" translations import "$sample/translations.csv"
  cp "$sample/summary-of-sales.csv" "$work/"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the window on $work (Open file, Translate, Save file; Exit to end)."
  cd "$work"
  exec "$bin/ledger-translate"
fi

echo "No display: translating the sample with the batch tool instead. To see the window, run"
echo "this command on a desktop, or under a virtual X server: xvfb-run bash scripts/run.sh"
echo "(scripts/screenshot.sh saves a picture of it)."
echo
output="$work/Translated-$(date +%-d-%-m-%Y).csv"
run --dir "$work" translate "$sample/summary-of-sales.csv" --output "$output"
echo "\$ cat $output"
cat "$output"
