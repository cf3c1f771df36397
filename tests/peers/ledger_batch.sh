#!/usr/bin/env bash
# ledger-batch's commands and failures: init leaves existing files alone, the lists go out and
# back, failures print the system's message on stderr with a non-zero status, a totals line
# that does not add up is a warning and never changes the file, cells the import cannot read
# are listed and end in status 3, and two table names that differ only in case are an error.
source "$(dirname "$0")/common.bash"
lb="$bin/ledger-batch"
dir="$work/w"
mkdir -p "$dir"
export LC_ALL=C

# expect NAME STATUS STDERR-TEXT COMMAND...: the status, and the text somewhere in stderr.
expect() {
  local name="$1" status="$2" text="$3"
  shift 3
  local got=0
  "$@" >"$work/out" 2>"$work/err" || got=$?
  if [ "$got" -eq "$status" ] && grep -qF -- "$text" "$work/err"; then
    echo "ok: $name"
  else
    echo "FAILED: $name (status $got, stderr: $(cat "$work/err"))"
    failures=$((failures + 1))
  fi
}

expect "translate before init names the missing table" 1 "A_ItIn" \
  "$lb" --dir "$dir" translate /dev/null
"$lb" --dir "$dir" init >/dev/null
cp "$dir/A_ITOUT.DBF" "$work/itout.before"
"$lb" --dir "$dir" init >"$work/init2"
check "init twice creates nothing" <(echo "all four tables are present in $dir") "$work/init2"
check "init leaves an existing table alone" "$work/itout.before" "$dir/A_ITOUT.DBF"

expect "a missing export is an import failure" 1 "Import failed" \
  "$lb" --dir "$dir" translate "$work/none.csv" --output "$work/x.csv"
expect "a failed import names the file and the reason" 1 \
  "cannot open $work/none.csv: No such file or directory" \
  "$lb" --dir "$dir" translate "$work/none.csv" --output "$work/x.csv"
printf 'A,a,1,0,1,0,0,0,0,1\r\nB,"never closed,1,0,1,0,0,0,0,1\r\nC,c,1\r\n' >"$work/open.csv"
expect "a quote never closed fails the import naming its line" 1 \
  "$work/open.csv: line 2 of the delimited file opens a quoted value that is never closed" \
  "$lb" --dir "$dir" translate "$work/open.csv" --output "$work/x.csv"
printf '"A","a",1,0,1,0,0,0,0,1\r\n' >"$work/e.csv"
expect "an output that cannot be created" 1 "Error creating $work/no/x.csv" \
  "$lb" --dir "$dir" translate "$work/e.csv" --output "$work/no/x.csv"
expect "a bad option is a usage error" 2 "Usage:" \
  "$lb" --dir "$dir" translate "$work/e.csv" --currency-format 4
expect "an unknown command is a usage error" 2 "Usage:" "$lb" --dir "$dir" frobnicate

# A totals line that does not add up: a warning on the summary, the file as always.
printf '"A","a",1,0,1,0,0,0,0.5,10\r\n"TOTALS","",2,0,0,0,0,0,0.5,10\r\n' >"$work/off.csv"
status=0
"$lb" --dir "$dir" translate "$work/off.csv" --output "$work/off.out" --currency-symbol '$' \
  --currency-format 0 --negative-currency-format 1 --thousands-separator , \
  --decimal-separator . >"$work/summary" || status=$?
check "mismatched totals line: done, with warnings" <(echo 3) <(echo "$status")
if grep -q "^WARNING: the item lines do not add up" "$work/summary"; then
  echo "ok: mismatched totals line warned"
else
  echo "FAILED: no warning"
  failures=$((failures + 1))
fi
printf 'Item_No,Description,# items,GST,Amount\r\n"A","a","1","$0.50","$10.00"\r\n"TOTALS","TOTALS","1","$0.50","$10.00"\r\n' >"$work/off.expected"
check "mismatched totals line leaves the file as it is" "$work/off.expected" "$work/off.out"

# The lists: import reports the lines it could not take, export and import round-trip.
printf 'TYPE,ITEM_OUT,TEXT_OUT\n"I","4100","Fees"\n"I","4200"\n"I","4300","Other, ""quoted"""\n' >"$work/items.csv"
"$lb" --dir "$dir" items import "$work/items.csv" >"$work/imp.out" 2>"$work/imp.err" || status=$?
check "items import with a line not taken: done, with warnings" <(echo 3) <(echo "$status")
check "items import summary" <(echo "imported 2 records, 1 lines not taken") "$work/imp.out"
check "items import names the line" <(echo "$work/items.csv:3: not taken: 3 values expected, 2 found") "$work/imp.err"
"$lb" --dir "$dir" items export "$work/items.out" >/dev/null
printf 'TYPE,ITEM_OUT,TEXT_OUT\n"I","4100","Fees"\n"I","4300","Other, ""quoted"""\n' >"$work/items.expected"
check "items export" "$work/items.expected" "$work/items.out"
"$lb" --dir "$dir" items list >"$work/list.out"
printf 'TYPE  ITEM_OUT  TEXT_OUT\nI     4100      Fees\nI     4300      Other, "quoted"\n2 records\n' >"$work/list.expected"
check "items list" "$work/list.expected" "$work/list.out"
printf '"I","AB","x","4100","Fees"\n' >"$work/tr.csv"
"$lb" --dir "$dir" translations import "$work/tr.csv" >/dev/null
"$lb" --dir "$dir" translations export "$work/tr.out" >/dev/null
check "translations export" <(printf 'TYPE,ITEM_IN,TEXT_IN,ITEM_OUT,TEXT_OUT\n"I","AB","x","4100","Fees"\n') "$work/tr.out"

# Cells the import cannot read as they stand: each on stderr, the file written, status 3. The
# heading line's titles are no problem; a cut description is only a note.
{
  printf 'Item_No,Description,# items,GST,Amount,# claims,GST,Amount,Total GST,Total\r\n'
  printf 'A1,a,abc,12abc,(5.00),1 000,"1,234.50",$10.00,"10,50",1\r\n'
  printf 'ABCDEFGHIJ,a,1,0,1,0,0,0,0,1\r\nABCDEFGHKL,%s,1,0,1,0,0,0,0,1\r\n' "$(printf 'd%.0s' $(seq 51))"
  printf 'AB,a,99999999999.99,0,99999999999999.9999,0,0,0,0,1,,\r\nAC,a,1,0,1,234.50,0,0,0,0,1\r\n'
  printf 'TOTALS,,0,0,0,0,0,0,0,$0.00\r\n'
} >"$work/bad.csv"
status=0
"$lb" --dir "$dir" translate "$work/bad.csv" --output "$work/bad.out" >/dev/null \
  2>"$work/bad.err" || status=$?
check "unreadable cells end in status 3" <(echo 3) <(echo "$status")
sed "s|^|$work/bad.csv:|" >"$work/bad.expected" <<'END'
2: I_NUMBER: not a number: "abc"
2: I_GST: not a number: "12abc"
2: I_AMOUNT: not a number: "(5.00)"
2: C_NUMBER: not a number: "1 000"
2: C_GST: not a number: "1,234.50"
2: C_AMOUNT: not a number: "$10.00"
2: T_GST: not a number: "10,50"
3: ITEM: cut to 8 characters: "ABCDEFGHIJ"
4: ITEM: cut to 8 characters: "ABCDEFGHKL"
4: note: DESCRIPT: cut to 50 characters: "ddddddddddddddddddddddddddddddddddddddddddddddddddd"
5: I_NUMBER: does not fit the field: "99999999999.99"
5: I_AMOUNT: does not fit the field: "99999999999999.9999"
6: more cells than the table has fields: "1"
7: T_AMOUNT: not a number: "$0.00"
END
check "unreadable cells listed with line, field and reason" "$work/bad.expected" "$work/bad.err"
test -s "$work/bad.out" && echo "ok: the file is written all the same" ||
  { echo "FAILED: no file"; failures=$((failures + 1)); }
printf 'A,"cut only ""blanks""          ",1,0,1,0,0,0,0,1\r\n' >"$work/blanks.csv"
status=0
"$lb" --dir "$dir" translate "$work/blanks.csv" --output "$work/blanks.out" >/dev/null \
  2>"$work/blanks.err" || status=$?
check "a description cut only by blanks is no problem" <(echo 0) <(echo "$status"; cat "$work/blanks.err")

# A quoted value may hold line ends; empty lines are no records.
printf '\r\nItem_No,Description\r\n"A","two\r\nlines",1,0,1,0,0,0,0.5,10\n\nB,b,2,0,0,0,0,0,0,5\r\n\r\n\r\n' >"$work/ml.csv"
status=0
"$lb" --dir "$dir" translate "$work/ml.csv" --output "$work/ml.out" --currency-symbol '$' \
  --currency-format 0 --negative-currency-format 1 --thousands-separator , \
  --decimal-separator . >"$work/ml.summary" 2>"$work/ml.err" || status=$?
check "quoted line ends and empty lines: no problem" <(echo 0) <(echo "$status"; cat "$work/ml.err")
printf 'Item_No,Description,# items,GST,Amount\r\n"A","two\r\nlines","1","$0.50","$10.00"\r\n"B","b","2","$0.00","$5.00"\r\n"TOTALS","TOTALS","3","$0.50","$15.00"\r\n' >"$work/ml.expected"
check "quoted line ends and empty lines: the file" "$work/ml.expected" "$work/ml.out"
grep -q "^lines imported:       3$" "$work/ml.summary" && echo "ok: empty lines not imported" ||
  { echo "FAILED: $(cat "$work/ml.summary")"; failures=$((failures + 1)); }

# Two item tables whose names differ only in case: an error naming both, never a guess.
two="$work/two"
mkdir -p "$two" "$work/empty"
"$lb" --dir "$two" init >/dev/null
"$lb" --dir "$work/empty" init >/dev/null
printf 'TYPE,ITEM_OUT,TEXT_OUT\n"I","4100","Fees"\n' >"$work/one.csv"
"$lb" --dir "$two" items import "$work/one.csv" >/dev/null
mv "$two/A_ITOUT.DBF" "$two/a_itout.dbf"
cp "$work/empty/A_ITOUT.DBF" "$two/A_itout.DBF"
expect "items list refuses two names differing only in case" 1 \
  "two files differ only in case: $two/A_itout.DBF and $two/a_itout.dbf" \
  "$lb" --dir "$two" items list
expect "init refuses them too" 1 "two files differ only in case" "$lb" --dir "$two" init
rm "$two/A_itout.DBF"
"$lb" --dir "$two" items list >"$work/two.out"
check "the one name in another case is the table" \
  <(printf 'TYPE  ITEM_OUT  TEXT_OUT\nI     4100      Fees\n1 record\n') "$work/two.out"
finish
