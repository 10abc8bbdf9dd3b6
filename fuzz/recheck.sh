#!/usr/bin/env bash
# Re-checks every input AFL++ saved (queue, crashes, hangs) against the
# properties the tests check, with the uninstrumented programs.
#   usage: fuzz/recheck.sh FINDINGS_DIR
set -euo pipefail
findings=${1:?usage: fuzz/recheck.sh FINDINGS_DIR}
cd "$(dirname "$0")/.."
checked=build-fuzz
if [ "${SANITIZE:-OFF}" = ON ]; then checked=build-fuzz-sanitize; fi
cmake -S . -B "$checked" -DSANITIZE="${SANITIZE:-OFF}" -DBUILD_TESTING=ON > /dev/null
cmake --build "$checked" -j "$(nproc)" --target fuzz_check
status=0
for program in progcomp spacedcomp barecomp; do
  saved=$(find "$findings/$program/default/queue" "$findings/$program/default/crashes" \
               "$findings/$program/default/hangs" -type f ! -name 'README.txt' ! -path '*/.state/*' 2>/dev/null)
  # shellcheck disable=SC2086
  "$checked/fuzz/fuzz_check" "$program" $saved || status=1
done
exit $status
