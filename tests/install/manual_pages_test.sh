#!/usr/bin/env bash
# Formats each manual page as man and groff do; any warning fails, and so
# does a page that lacks one of the sections a user looks for.
#   manual_pages_test.sh PAGE...
set -euo pipefail
status=0
for page in "$@"; do
  warnings=$( { man --warnings -E UTF-8 -l "$page" > /dev/null; } 2>&1; groff -ww -z -man "$page" 2>&1)
  if [[ -n $warnings ]]; then
    echo "FAIL: $page: $warnings"
    status=1
  fi
  text=$(MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    if ! grep -qx "$section" <<< "$text"; then
      echo "FAIL: $page has no section $section"
      status=1
    fi
  done
done
exit $status
