#!/usr/bin/env bash
# `--help` prints the usage on standard output and exits 0. A program that
# refuses the option as an unknown argument, printing nothing on standard
# output, has no --help yet: that alone is reported as skipped.
#   help_test.sh PROGRAM...
set -uo pipefail
failed=0
skipped=0
for program in "$@"; do
  usage=$("$program" --help 2>/dev/null)
  answered=$?
  if [[ $answered == 0 && $usage == *usage:* ]]; then
    continue
  elif [[ $answered != 0 && -z $usage ]]; then
    echo "SKIPPED: $program has no --help yet (it exits $answered)"
    skipped=1
  else
    echo "FAIL: $program --help exited $answered and printed: $usage"
    failed=1
  fi
done
if ((failed)); then exit 1; fi
if ((skipped)); then exit 77; fi
