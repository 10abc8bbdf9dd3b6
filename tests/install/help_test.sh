#!/usr/bin/env bash
# `--help` prints the usage on standard output and exits 0.
#   help_test.sh PROGRAM...
set -uo pipefail
failed=0
for program in "$@"; do
  usage=$("$program" --help 2>/dev/null)
  answered=$?
  if [[ $answered != 0 || $usage != *usage:* ]]; then
    echo "FAIL: $program --help exited $answered and printed: $usage"
    failed=1
  fi
done
exit "$failed"
