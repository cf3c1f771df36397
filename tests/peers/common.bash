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
