#!/usr/bin/env bash
# The programs killed with SIGKILL at random moments: xbtool append, pack and index on a table
# with tags, and ledger-batch translate on a working directory. After each kill the table must
# need nothing but the repair an open makes (xbtool check finds no fault in the table or its
# memo; the index may be caught mid-change), must open, must then pass xbtool check, and must
# hold the records it held before the command or those it holds after it: never a table that
# does not open, never a committed record lost.
#
# XB_KILL_RUNS (default 100) kills in all, XB_KILL_SEED the seed of the moments.
source "$(dirname "$0")/common.bash"
lb="$bin/ledger-batch"
export LC_ALL=C
RANDOM=${XB_KILL_SEED:-4711}
runs=${XB_KILL_RUNS:-100}
empty="$work/empty.csv"
: >"$empty"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# rows FIRST COUNT: comma-separated rows for ITEM,C,10 QTY,N,8,2 WHEN,D.
rows() {
  awk -v first="$1" -v n="$2" 'BEGIN {
    for (i = first; i < first + n; i++)
      printf "\"it%07d\",%d.%02d,%04d%02d%02d\r\n", (i * 7919) % 1000003, i % 997, i % 100,
             2000 + i % 25, 1 + i % 12, 1 + i % 28 }'
}

base="$work/base"
mkdir -p "$base"
"$xbtool" create "$base/T.DBF" "ITEM,C,10,0;QTY,N,8,2;WHEN,D,8,0"
rows 1 2000 >"$work/rows.csv"
rows 2001 5000 >"$work/more.csv"
"$xbtool" append "$base/T.DBF" "$work/rows.csv"
"$xbtool" index "$base/T.DBF" ITEM "UPPER(ITEM)"
"$xbtool" index "$base/T.DBF" QTYF QTY --for "QTY > 500"
"$xbtool" delete "$base/T.DBF" $(seq 3 7 2000)
"$xbtool" dump "$base/T.DBF" >"$work/before.dump"

# The ledger's working directory: both lists loaded, and an export of many lines.
ledger="$work/ledger"
sample_ledger "$ledger"
export_file="$work/export.csv"
long_export "$export_file" 100
lists="A_ITIN A_ITOUT"
for t in $lists; do "$xbtool" dump "$ledger/$t.DBF" >"$work/$t.dump"; done

run_op() { # OP DIR
  case "$1" in
    append) exec "$xbtool" append "$2/T.DBF" "$work/more.csv" ;;
    pack) exec "$xbtool" pack "$2/T.DBF" ;;
    index) exec "$xbtool" index "$2/T.DBF" ITEMQ "ITEM+STR(QTY,8,2)" ;;
    translate)
      exec "$lb" --dir "$2" translate "$export_file" --output "$2/out.csv" >/dev/null 2>&1 ;;
  esac
}

# The state after each table command, and how long each command takes uninterrupted.
declare -A took
for op in append pack index translate; do
  dir="$work/after-$op"
  if [ "$op" = translate ]; then cp -r "$ledger" "$dir"; else cp -r "$base" "$dir"; fi
  start=$(now_ms)
  (run_op "$op" "$dir") >/dev/null
  took[$op]=$(($(now_ms) - start + 1))
  [ "$op" = translate ] || "$xbtool" dump "$dir/T.DBF" >"$work/after-$op.dump"
  echo "$op takes ${took[$op]} ms"
done

# looks_sound NAME TABLE: the table needs at most the index repair an open makes, opens (an
# exclusive open repairs), and passes the check afterwards.
looks_sound() {
  local name="$1" table="$2" status=0
  "$xbtool" check "$table" >"$work/check1" 2>&1 || status=$?
  if [ "$status" -gt 1 ] || grep -v '^ok$' "$work/check1" | grep -qv '\.CDX: '; then
    echo "FAILED: $name: the table itself is damaged:"
    cat "$work/check1"
    return 1
  fi
  if ! "$xbtool" append "$table" "$empty" 2>"$work/open.err"; then
    echo "FAILED: $name: the table does not open: $(cat "$work/open.err")"
    return 1
  fi
  if ! "$xbtool" check "$table" >"$work/check2" 2>&1; then
    echo "FAILED: $name: still damaged after an open:"
    cat "$work/check2"
    return 1
  fi
}

ops=(append pack index translate)
run="$work/run"
killed=0
start=$(now_ms)
for ((i = 1; i <= runs; i++)); do
  op=${ops[$((i % 4))]}
  rm -rf "$run"
  if [ "$op" = translate ]; then cp -r "$ledger" "$run"; else cp -r "$base" "$run"; fi
  delay=$((RANDOM * 32768 + RANDOM))
  delay=$((delay % (took[$op] * 11 / 10)))
  run_op "$op" "$run" >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -KILL "$pid" 2>/dev/null && killed=$((killed + 1))
  wait "$pid" 2>/dev/null || true
  name="$op killed after $delay ms (run $i)"
  if [ "$op" = translate ]; then
    for t in A_ITIN A_ITOUT A_DATIN A_DATOUT; do
      looks_sound "$name, $t" "$run/$t.DBF" || failures=$((failures + 1))
    done
    for t in $lists; do
      "$xbtool" dump "$run/$t.DBF" >"$work/now.dump" 2>&1 || true
      if ! cmp -s "$work/now.dump" "$work/$t.dump"; then
        echo "FAILED: $name: the list $t changed"
        failures=$((failures + 1))
      fi
    done
    continue
  fi
  looks_sound "$name" "$run/T.DBF" || {
    failures=$((failures + 1))
    continue
  }
  "$xbtool" dump "$run/T.DBF" >"$work/now.dump" 2>&1 || true
  if ! cmp -s "$work/now.dump" "$work/before.dump" && ! cmp -s "$work/now.dump" "$work/after-$op.dump"; then
    echo "FAILED: $name: the records are neither those before nor those after"
    diff "$work/before.dump" "$work/now.dump" | head -5
    failures=$((failures + 1))
  fi
done
echo "$runs runs ($killed killed before they ended) in $(($(now_ms) - start)) ms"
[ "$failures" -eq 0 ] && echo "ok: every killed run left sound tables holding every committed record"
finish
