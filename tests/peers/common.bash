# Shared by the peer tests (sourced, not a test itself). Arguments of every peer test: the
# directory of the built programs and the source directory.
set -euo pipefail
bin="$1"
src="$2"
xbtool="$bin/xbtool"
peers="$src/tests/peers"
python=/usr/bin/python3 # Debian's modules (dbf, dbfread) are visible to this one
work="$(mktemp -d)"
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
failures=0

canon() { "$python" "$peers/canon.py" "$@"; }

# export_index_files VARIABLE FILTER: runs the engine tests FILTER with VARIABLE naming $work,
# where they write the index files and lists the independent reader then reads (Perl's
# XBase::Index, which must be installed); their log when they fail.
export_index_files() {
  if ! perl -MXBase::Index -e 1 2>/dev/null; then
    echo "Perl XBase::Index (libdbd-xbase-perl) is not installed" >&2
    exit 1
  fi
  env "$1=$work" "$bin/engine_tests" --gtest_filter="$2" >"$work/gtest.log" 2>&1 ||
    { cat "$work/gtest.log"; exit 1; }
}

# check NAME EXPECTED ACTUAL: the two files must be equal.
check() {
  if diff -u --label "$1 (expected)" --label "$1 (actual)" "$2" "$3"; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}

# sample_ledger DIR: a working directory made by ledger-batch init, with the clinic sample's
# item list and translation table imported.
sample_ledger() {
  mkdir -p "$1"
  "$bin/ledger-batch" --dir "$1" init >/dev/null
  "$bin/ledger-batch" --dir "$1" items import "$src/samples/clinic/items.csv" >/dev/null
  "$bin/ledger-batch" --dir "$1" translations import "$src/samples/clinic/translations.csv" >/dev/null
}

# long_export FILE COPIES: the clinic sample's export with its item lines COPIES times over (its
# heading once, no TOTALS line).
long_export() {
  local export="$src/samples/clinic/summary-of-sales.csv"
  head -1 "$export" >"$1"
  for _ in $(seq "$2"); do tail -n +2 "$export" | grep -v TOTALS >>"$1"; done
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
}
