#!/usr/bin/env bash
# The programs on a small file system that fills up (a size-limited tmpfs): xbtool append,
# pack and index, and ledger-batch translate, each fail with the system's own words ("No space
# left on device") and exit status 1, and leave the files as they were before, byte for byte
# (the translation leaves the records of the user's lists so). Where the mount is refused (no root, a
# container without the right) the test says why and skips.
source "$(dirname "$0")/common.bash"
lb="$bin/ledger-batch"
export LC_ALL=C
small="$work/small"
mkdir -p "$small"
if ! mount -t tmpfs -o size=1m tmpfs "$small" 2>"$work/mount.err"; then
  echo "skipped: cannot mount a small tmpfs: $(cat "$work/mount.err")"
  exit 0
fi
trap 'umount "$small"; rm -rf "$work"' EXIT

rows() {
  awk -v first="$1" -v n="$2" 'BEGIN {
    for (i = first; i < first + n; i++)
      printf "\"it%07d\",%d.%02d,%04d%02d%02d\r\n", (i * 7919) % 1000003, i % 997, i % 100,
             2000 + i % 25, 1 + i % 12, 1 + i % 28 }'
}

# fill: takes every free byte of the small file system but `1` KiB.
fill() {
  rm -f "$small/filler"
  dd if=/dev/zero of="$small/filler" bs=4k 2>/dev/null || true
  truncate -s "-$1K" "$small/filler"
}

# snapshot NAME FILES...: copies of the files, to compare with after.
snapshot() {
  local name="$1"
  shift
  mkdir -p "$work/snap-$name"
  cp -p "$@" "$work/snap-$name/"
}

# same NAME FILES...: each file as in the snapshot.
same() {
  local name="$1" f
  shift
  for f in "$@"; do
    if ! cmp -s "$f" "$work/snap-$name/$(basename "$f")"; then
      echo "FAILED: $name changed $(basename "$f")"
      failures=$((failures + 1))
      return
    fi
  done
  echo "ok: $name left the files as they were"
}

# expect_full NAME COMMAND...: exit status 1 and the system's words on stderr.
expect_full() {
  local name="$1" status=0
  shift
  "$@" >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -eq 1 ] && grep -q "No space left on device" "$work/err"; then
    echo "ok: $name fails: $(head -1 "$work/err")"
  else
    echo "FAILED: $name: status $status, stderr: $(cat "$work/err")"
    failures=$((failures + 1))
  fi
}

t="$small/T.DBF"
"$xbtool" create "$t" "ITEM,C,10,0;QTY,N,8,2;WHEN,D,8,0"
rows 1 3000 >"$work/rows.csv"
rows 3001 20000 >"$work/more.csv"
"$xbtool" append "$t" "$work/rows.csv"
"$xbtool" index "$t" ITEM "UPPER(ITEM)"
"$xbtool" delete "$t" $(seq 3 7 3000)
files=("$small/T.DBF" "$small/T.CDX")

fill 8
snapshot append "${files[@]}"
expect_full "append" "$xbtool" append "$t" "$work/more.csv"
same append "${files[@]}"

fill 4
snapshot pack "${files[@]}"
expect_full "pack" "$xbtool" pack "$t"
same pack "${files[@]}"

fill 4
snapshot index "${files[@]}"
expect_full "index" "$xbtool" index "$t" ITEMQ "ITEM+STR(QTY,8,2)"
same index "${files[@]}"
"$xbtool" check "$t" >"$work/check" || true
check "the table passes the check after all" <(echo ok) "$work/check"

# The ledger on the small file system: the export's import does not fit.
rm -f "$small"/T.* "$small/filler"
ledger="$small/ledger"
sample_ledger "$ledger"
export_file="$work/export.csv"
long_export "$export_file" 300
# The lists' files as init named them (the engine finds names without regard to case).
lists=()
for t in A_ITIN A_ITOUT; do lists+=("$(find "$ledger" -maxdepth 1 -iname "$t.dbf")"); done
# Every run indexes the lists anew (their files' bytes change even when it succeeds): their
# records must be as they were.
for f in "${lists[@]}"; do "$xbtool" dump "$f" >"$work/$(basename "$f").dump"; done
fill 8
expect_full "translate" "$lb" --dir "$ledger" translate "$export_file" --output "$work/out.csv"
rm -f "$small/filler"
for f in "${lists[@]}"; do
  "$xbtool" dump "$f" >"$work/now.dump" 2>&1 || true
  check "translate left the records of $(basename "$f")" "$work/$(basename "$f").dump" "$work/now.dump"
  "$xbtool" check "$f" >"$work/check" 2>&1 || true
  check "$(basename "$f") passes the check" <(echo ok) "$work/check"
done
finish
