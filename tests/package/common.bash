# Shared by the package tests (sourced, not a test itself): checks that count their failures.
set -euo pipefail
work="$(mktemp -d)"
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
failures=0

# ok NAME COMMAND...: the command must succeed (its output is shown when it does not).
ok() {
  local name="$1"
  shift
  if "$@" >"$work/out" 2>&1; then
    echo "ok: $name"
  else
    echo "FAILED: $name"
    sed 's/^/  | /' "$work/out"
    failures=$((failures + 1))
  fi
}

# same NAME EXPECTED ACTUAL: two texts must be equal.
same() {
  if [ "$2" = "$3" ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    diff -u --label expected --label actual <(printf '%s\n' "$2") <(printf '%s\n' "$3") || true
    failures=$((failures + 1))
  fi
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
}
