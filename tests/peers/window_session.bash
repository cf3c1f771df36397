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

# Exit closes the window and writes its place.
xdotool mousemove 737 26 click 1
if wait_for bash -c "! kill -0 $pid"; then
  echo "ok: Exit ends the program"
else
  echo "FAILED: the program still runs after Exit"
  kill "$pid" 2>/dev/null || true
  failures=$((failures + 1))
fi
