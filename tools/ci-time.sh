#!/usr/bin/env bash
# Times CI as a 2-core machine runs it: a clean clone of this checkout's HEAD (or of the branch or
# commit given), ccache off, pinned to cores 0 and 1; prints each stage's seconds, the test counts
# of each run and the total. The log stays in the clone's folder.
# Usage: tools/ci-time.sh [REVISION] [CLONE-FOLDER]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-HEAD}
dir=${2:-$(mktemp -d /tmp/ci-time.XXXXXX)}
commit=$(git -C "$repo" rev-parse --verify "$rev^{commit}")
rm -rf "$dir/src"
git clone --quiet --no-hardlinks "$repo" "$dir/src"
git -C "$dir/src" checkout --quiet "$commit"
log=$dir/ci.log
echo "ci-time: $commit in $dir/src, log $log"
start=$(date +%s)
status=0
CCACHE_DISABLE=1 taskset -c 0,1 bash "$dir/src/.ci/run" > "$log" 2>&1 || status=$?
total=$(( $(date +%s) - start ))
grep '^stage ' "$log" | awk '!seen[$0]++' || true
# The count of tests each run passed, in the order the runs come.
grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | sed 's/^/tests: /' || true
echo "total ${total} s (exit ${status})"
uptime
exit "$status"
