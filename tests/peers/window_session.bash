# The part of window_x11.sh that runs inside the X server (sourced by it, not a test itself):
# starts ledger-translate in "$dir", drives it with real mouse and key events, and leaves
# screenshots in "$work".

# pixel NAME FILE X Y RRGGBB: the colour of one pixel of a screenshot.
pixel() {
  local got
  got=$(convert "$2" -format '%[hex:p{'"$3,$4"'}]' info: | cut -c1-6)
  if [ "${got^^}" = "$5" ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: pixel $3,$4 is $got, not $5"
    failures=$((failures + 1))
  fi
}

shot() { xwd -root -silent | convert xwd:- "$1"; }

# wait_for COMMAND...: up to 10 s for the command to succeed.
wait_for() {
  for _ in $(seq 100); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# The file dialog: type the full name into its name field and press Enter.
answer_dialog() {
  wait_for xdotool search --name "$1"
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 5 "$2"
  xdotool key Return
  sleep 0.5
}

cd "$dir"
"$lt" &
pid=$!
if ! wait_for xdotool search --name "Translate Vellorin Ledger Items"; then
  echo "FAILED: the window did not show"
  kill "$pid" 2>/dev/null || true
  failures=$((failures + 1))
  return
fi
sleep 1
shot "$work/start.png"
# The top strip, the Translate page's panel and the positions of its children.
pixel "top strip colour" "$work/start.png" 300 20 A3C2F0
pixel "Translate page colour" "$work/start.png" 60 120 CDDBEC

# Open file, Translate and Save file, each with the real dialog answered by typing.
xdotool mousemove 280 136 click 1
answer_dialog "Open" "$sample/summary-of-sales.csv"
xdotool mousemove 375 136 click 1
sleep 0.5
xdotool mousemove 470 136 click 1
answer_dialog "Save" "$work/Translated.csv"
sleep 0.5
shot "$work/saved.png"
pixel "the gauge shows 100 % in red" "$work/saved.png" 540 135 FF0000

# The Help page shows its text on white.
xdotool mousemove 530 68 click 1
sleep 0.5
shot "$work/help.png"
pixel "help text box is white" "$work/help.png" 400 500 FFFFFF

# Ctrl+Tab from the Help page, past the last page to the first and on to Translation Setup.
xdotool key ctrl+Tab
sleep 0.3
xdotool key ctrl+Tab
sleep 0.5
shot "$work/setup.png"
pixel "Translation Setup shows DBGridIn's title row" "$work/setup.png" 300 135 A3C2F0
pixel "DBGridIn shades its ITEM_OUT column" "$work/setup.png" 490 152 CDDBEC
# After the translation the grid shows a full page ending on the record the translation left
# current (WC-REV): its first rows are 10991, 11506, 11700, 23, 3 and then 30026 (pointing at
# 4130-PROCEDURES), on the sixth row. An item picked for it with real mouse events: a click on
# its ITEM_OUT cell shows the lookup combo there, a click on the combo's button drops the list
# below the cell (item codes in order, rows 14 pixels high, the current item on top), a click on
# the list's third row picks the item two after 4130-PROCEDURES, and a click on another row
# leaves the record, which writes it.
xdotool mousemove 430 232 click 1
sleep 1
xdotool mousemove 489 232 click 1
sleep 1
xdotool mousemove 430 276 click 1
sleep 1
shot "$work/picked.png"
xdotool mousemove 40 152 click 1
sleep 0.5

# Exit closes the window and writes its place.
xdotool mousemove 737 26 click 1
if wait_for bash -c "! kill -0 $pid"; then
  echo "ok: Exit ends the program"
else
  echo "FAILED: the program still runs after Exit"
  kill "$pid" 2>/dev/null || true
  failures=$((failures + 1))
fi
