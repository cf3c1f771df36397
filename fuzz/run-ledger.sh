#!/usr/bin/env bash
# The long run of the ledger's fuzz target: an export file through import, translation and
# export. Builds the ci preset's target (clang, ASan, UBSan, libFuzzer) and runs it for
# SECONDS (default 600) on a copy of the seed corpus, memory bounded; new inputs it finds stay
# in build/ci/fuzz-work/ledger-long, a crash in build/ci/fuzz-work/ledger-long/crash-*.
#   bash fuzz/run-ledger.sh [SECONDS]
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
cd "$src"
[ -d build/ci ] || cmake --preset ci >/dev/null
cmake --build build/ci --target fuzz_ledger xbengine >/dev/null
# Each input runs in a fresh working directory under TMPDIR: memory is far quicker than a disk
# that syncs.
[ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && export TMPDIR=/dev/shm
work="build/ci/fuzz-work/ledger-long"
mkdir -p "$work"
exec build/ci/bin/fuzz_ledger -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
  -max_len=65536 -artifact_prefix="$work/" -print_final_stats=1 "$work" fuzz/corpus/ledger
