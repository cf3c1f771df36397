#!/usr/bin/env bash
# The built ledger-translate under a real X server (Xvfb): started in a prepared working
# directory, driven by real mouse and key events (xdotool) through Open file, Translate and Save
# file with the real file dialogs, its colours read from screenshots, closed with Exit; then the
# file it wrote is compared with the golden output and the settings file checked.
source "$(dirname "$0")/common.bash"
lt="$bin/ledger-translate"
sample="$src/samples/clinic"
dir="$work/clinic"
export LC_ALL=C
unset QT_QPA_PLATFORM
# What Qt and the desktop's message bus keep for the life of the process is no leak of ours.
export LSAN_OPTIONS="suppressions=$src/tests/support/lsan-qt.supp"

sample_ledger "$dir"

export dir work sample lt peers
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  failures=0
  source "$peers/window_session.bash"
  exit $failures' || failures=$((failures + $?))

check "translated file written by the window" "$sample/expected/Translated.csv" "$work/Translated.csv"
printf '[Win Top]\r\nTranslate=0\r\n\r\n[Win Left]\r\nTranslate=0\r\n\r\n[Win Height]\r\nTranslate=630\r\n\r\n[Win Width]\r\nTranslate=840\r\n\r\n' >"$work/ini.expected"
# The pick in DBGridIn reached the translation table: item 30026 now points at the item the
# list's third row showed, with that item's description.
"$xbtool" dump "$dir/A_ItIn.dbf" | grep -F '"30026"' >"$work/picked.csv"
printf '%s\r\n' '"14","","I","30026","Repair of wound, superficial","4140-OCC-HEALTH","Occupational health services"' >"$work/picked.expected"
check "item picked in the translation grid" "$work/picked.expected" "$work/picked.csv"
check "settings file after Exit" "$work/ini.expected" "$dir/A_Movrane.ini"
finish
