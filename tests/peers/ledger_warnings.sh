#!/usr/bin/env bash
# ledger-batch ends in the right file or in an error that says what is wrong, never in a wrong
# file with status 0: exit status 3 for warnings, the TOTALS check to the 1/10000, an item coded
# ZZ-TOTAL, quotes in codes (the file read back by Python's csv module), sums that do not fit,
# --output naming a file of the ledger, the options checked, the list imports' warnings and
# --replace, a damaged index file set aside.
source "$(dirname "$0")/common.bash"
lb="$bin/ledger-batch"
dir="$work/w"
mkdir -p "$dir"
export LC_ALL=C
money=(--currency-symbol '$' --currency-format 0 --negative-currency-format 1
  --thousands-separator , --decimal-separator .)

# run NAME STATUS COMMAND...: the command's exit status must be STATUS; stdout in $work/out,
# stderr in $work/err.
run() {
  local name="$1" status="$2"
  shift 2
  local got=0
  "$@" >"$work/out" 2>"$work/err" || got=$?
  if [ "$got" -eq "$status" ]; then
    echo "ok: $name (status $got)"
  else
    echo "FAILED: $name (status $got, expected $status; stderr: $(cat "$work/err"))"
    failures=$((failures + 1))
  fi
}
# has NAME FILE TEXT: the text must be in the file.
has() {
  if grep -qF -- "$3" "$2"; then
    echo "ok: $1"
  else
    echo "FAILED: $1 (no \"$3\" in: $(cat "$2"))"
    failures=$((failures + 1))
  fi
}

"$lb" --dir "$dir" init >/dev/null

# The TOTALS check: exit status 3 when it fails, the difference shown to the 1/10000.
printf '"A","a",1,0,1,0,0,0,0.5,10\r\n"TOTALS","",1,0,0,0,0,0,0.5,10\r\n' >"$work/good.csv"
run "totals that add up" 0 "$lb" --dir "$dir" translate "$work/good.csv" --output "$work/o.csv" "${money[@]}"
printf '"A","a",1,0,1,0,0,0,0.5,10\r\n"TOTALS","",1,0,0,0,0,0,0.5,10.0001\r\n' >"$work/off.csv"
run "totals off by 1/10000: done, with warnings" 3 \
  "$lb" --dir "$dir" translate "$work/off.csv" --output "$work/o.csv" "${money[@]}"
has "both sides to the 1/10000" "$work/out" "TOTALS line: count 1, GST 0.5000, amount 10.0001"
has "both sides to the 1/10000 (item lines)" "$work/out" "item lines:  count 1, GST 0.5000, amount 10.0000"

# An item coded ZZ-TOTAL stays in the file and its totals; the check agrees with the file.
printf '"A","a",1,0,1,0,0,0,0,10\r\n"zz-total","an item",2,0,0,0,0,0,0.25,5\r\n"TOTALS","",3,0,0,0,0,0,0.25,15\r\n' >"$work/zz.csv"
run "an item coded ZZ-TOTAL" 0 "$lb" --dir "$dir" translate "$work/zz.csv" --output "$work/zz.out" "${money[@]}"
printf 'Item_No,Description,# items,GST,Amount\r\n"A","a","1","$0.00","$10.00"\r\n"ZZ-TOTAL","an item","2","$0.25","$5.00"\r\n"TOTALS","TOTALS","3","$0.25","$15.00"\r\n' >"$work/zz.expected"
check "the ZZ-TOTAL item row is written and counted" "$work/zz.expected" "$work/zz.out"

# Quotes in codes: the file stays CSV, five cells a line, the code read back whole.
printf '"Q""X","say ""hi""",1,0,1,0,0,0,0,1\r\n' >"$work/q.csv"
run "a quote in a code" 0 "$lb" --dir "$dir" translate "$work/q.csv" --output "$work/q.out" "${money[@]}"
"$python" - "$work/q.out" >"$work/q.cells" <<'PY'
import csv, sys
for row in csv.reader(open(sys.argv[1], newline="")):
    print(len(row), "|".join(row))
PY
printf '5 Item_No|Description|# items|GST|Amount\n5 Q"X|say  hi |1|$0.00|$1.00\n5 TOTALS|TOTALS|1|$0.00|$1.00\n' >"$work/q.expected"
check "the file read back by Python's csv module" "$work/q.expected" "$work/q.cells"

# A sum that does not fit its field: an error naming the item, and no file.
printf '"A","a",1,0,0,0,0,0,0,9000000000000\r\n"A","a",1,0,0,0,0,0,0,1000000000000\r\n' >"$work/wide.csv"
run "a sum that does not fit" 1 "$lb" --dir "$dir" translate "$work/wide.csv" --output "$work/wide.out"
has "the error names the line, the item and the field" "$work/err" \
  "Incoming line 2, item A: the sum of AMOUNT, 10000000000000, does not fit its field N(18,4)"
if [ -e "$work/wide.out" ]; then
  echo "FAILED: a file was written for a sum that does not fit"
  failures=$((failures + 1))
else
  echo "ok: no file written for a sum that does not fit"
fi

# --output naming a file of the ledger, or the export itself: refused, nothing changed.
mkdir -p "$work/elsewhere"
ln -s "$dir/A_ITOUT.DBF" "$work/elsewhere/link.csv"
cp "$work/good.csv" "$work/export.csv"
for out in "$dir/A_ITOUT.DBF" "$dir/a_itout.dbf" "$dir/A_ITIN.CDX" "$dir/A_Movrane.ini" \
  "$dir/../w/A_DATOUT.DBF" "$work/elsewhere/link.csv" "$work/export.csv"; do
  sums_before=$(cd "$dir" && md5sum A_* | md5sum)
  run "--output $out is refused" 1 "$lb" --dir "$dir" translate "$work/export.csv" --output "$out"
  has "--output $out: Error creating" "$work/err" "Error creating $(realpath -m -s "$out")"
  sums_after=$(cd "$dir" && md5sum A_* | md5sum)
  check "--output $out: the ledger's files unchanged" <(echo "$sums_before") <(echo "$sums_after")
done
check "the export itself unchanged" "$work/good.csv" "$work/export.csv"
run "items export onto a table file is refused" 1 "$lb" --dir "$dir" items export "$dir/A_ItIn.dbf"

# Options: separators and symbol checked, the pattern codes explained.
for bad in "--thousands-separator 1" "--decimal-separator \"" "--thousands-separator ." \
  "--currency-symbol \$\"" "--currency-format 4" "--negative-currency-format 16" \
  "--decimal-separator ,"; do
  # shellcheck disable=SC2086
  run "bad option $bad" 2 "$lb" --dir "$dir" translate "$work/good.csv" --output "$work/o.csv" $bad
done
run "--help" 0 "$lb" --help
has "--help names exit status 3" "$work/out" "3 done, with warnings"
has "--help explains the negative patterns" "$work/out" "15 (1.1 S)"
has "--help explains the positive patterns" "$work/out" "3 1.1 S"

# List imports: a byte-order mark, warnings with their lines, --replace.
printf '\xEF\xBB\xBFTYPE,ITEM_OUT,TEXT_OUT\n"I","4100","Fees"\n"I","4200","Other"\n' >"$work/items.csv"
run "items import with a byte-order mark" 0 "$lb" --dir "$dir" items import "$work/items.csv"
check "items import summary" <(echo "imported 2 records, 0 lines not taken") "$work/out"
printf 'TYPE,ITEM_IN,TEXT_IN,ITEM_OUT,TEXT_OUT\n"I","3","x","4100","Fees"\n"I","3","y","4300",""\n' >"$work/tr.csv"
run "translations import with warnings" 3 "$lb" --dir "$dir" translations import "$work/tr.csv"
printf '%s\n' "$work/tr.csv:3: warning: ITEM_IN \"3\" is on line 2 already" \
  "$work/tr.csv:3: warning: ITEM_OUT \"4300\" is not in the item list" >"$work/tr.expected"
check "the warnings name their lines" "$work/tr.expected" "$work/err"
run "the same file again warns about codes in the table" 3 \
  "$lb" --dir "$dir" translations import "$work/tr.csv"
has "codes in the table already" "$work/err" "$work/tr.csv:2: warning: ITEM_IN \"3\" is in the table already"
printf 'TYPE,ITEM_IN,TEXT_IN,ITEM_OUT,TEXT_OUT\n"I","3","x","4100","Fees"\n"I","23","y","4100","Fees"\n' >"$work/tr2.csv"
run "translations import --replace" 0 "$lb" --dir "$dir" translations import --replace "$work/tr2.csv"
run "translations import --replace again" 0 "$lb" --dir "$dir" translations import --replace "$work/tr2.csv"
"$lb" --dir "$dir" translations export "$work/tr2.out" >/dev/null
check "--replace twice: the file once" <(printf 'TYPE,ITEM_IN,TEXT_IN,ITEM_OUT,TEXT_OUT\n"I","3","x","4100","Fees"\n"I","23","y","4100","Fees"\n') "$work/tr2.out"
printf '"I","TOOLONGCODE","x","",""\n' >>"$work/tr2.csv"
run "--replace with a line that cannot be taken" 1 "$lb" --dir "$dir" translations import --replace "$work/tr2.csv"
"$lb" --dir "$dir" translations export "$work/tr2.again" >/dev/null
check "--replace refused: the table as it was" "$work/tr2.out" "$work/tr2.again"

# A damaged index file: set aside, the tags made, the translation done, with warnings.
head -c 700 "$dir/A_ITIN.CDX" >"$work/cut.cdx"
cp "$work/cut.cdx" "$dir/A_ITIN.CDX"
printf '"3","Brief",1,0,1,0,0,0,0,10\r\n' >"$work/one.csv"
run "a damaged index file" 3 "$lb" --dir "$dir" translate "$work/one.csv" --output "$work/one.out" "${money[@]}"
has "the summary says what was set aside" "$work/out" \
  "WARNING: the index file A_ITIN.CDX could not be read; it is kept as A_ITIN.CDX.damaged"
check "the damaged file is kept" "$work/cut.cdx" "$dir/A_ITIN.CDX.damaged"
has "the translation used the table" "$work/one.out" '"4100","Fees","1","$0.00","$10.00"'
run "the next run is clean" 0 "$lb" --dir "$dir" translate "$work/one.csv" --output "$work/one.out" "${money[@]}"
finish
