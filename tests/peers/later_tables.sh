#!/usr/bin/env bash
# A table of the later versions we write (binary integers, currency, doubles, datetimes, a
# nullable field, a memo with 4-byte block numbers), read by an independent peer,
# python3-dbfread: it must see the same values, and the null flags byte with the null field's
# bit where the layout puts it (bit 0: the table's only nullable field).
source "$(dirname "$0")/common.bash"

table="$work/LATER.DBF"
"$xbtool" create "$table" "ID,I;AMT,Y;RATE,B,8,2;WHEN,T;NOTE,C,6,0,NULL;TEXT,M;QTY,N,6,2"
printf '%s\r\n' \
  '-5,1.25,2.5,20240229 08:30:00,abc,,1.5' \
  '2147483647,-0.0001,-1e10,19991231235959,xyz,,-0.25' \
  ',,,,,,' >"$work/rows.csv"
"$xbtool" append "$table" "$work/rows.csv"
"$xbtool" replace "$table" 1 TEXT "memo one"
"$xbtool" replace "$table" 3 TEXT "$(printf 'abcdefghij%.0s' {1..30})"
"$xbtool" replace "$table" 2 NOTE --null
"$xbtool" delete "$table" 3

cat >"$work/expected" <<EOT
-	-5|1.25|2.5|2024-02-29 08:30:00|abc|memo one|1.5|00
-	2147483647|-0.0001|-10000000000.0|1999-12-31 23:59:59||None|-0.25|01
*	0|0|0.0|None||$(printf 'abcdefghij%.0s' {1..30})|None|00
EOT

"$python" - "$table" >"$work/dbfread" <<'PY'
import sys, dbfread
table = dbfread.DBF(sys.argv[1], load=True)
rows = [("-", r) for r in table.records] + [("*", r) for r in table.deleted]
for flag, r in rows:
    values = [str(r[f]) for f in ("ID", "AMT", "RATE", "WHEN", "NOTE", "TEXT", "QTY")]
    values.append(r["_NULLFLAGS"].hex())
    print(flag + "\t" + "|".join(values))
PY
check "later version table: python3-dbfread" "$work/expected" "$work/dbfread"

"$xbtool" check "$table" >"$work/check"
echo ok >"$work/check.expected"
check "later version table: xbtool check" "$work/check.expected" "$work/check"
finish
