#!/usr/bin/env bash
# onepass's bash completion, under Debian's bash-completion, on lines as a
# user types them; each case gives the line, its words as bash splits them
# (an "=" is a word of its own), and the completions expected.
#   completion_test.sh COMPLETION_FILE
set -uo pipefail
export LC_ALL=C
source /usr/share/bash-completion/bash_completion || { echo "FAIL: no bash-completion"; exit 1; }
source "$1"
# Outside a completion run compopt refuses to work; what it sets is not checked here.
compopt() { :; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" && touch sum.pas sum.asm frame.txt

failed=0
expect() {
  local line=$1 expected=$2
  shift 2
  COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMPREPLY=()
  _onepass
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  if [[ $got != "$expected" ]]; then
    echo "FAIL: '$line' completes to '$got', not '$expected'"
    failed=1
  fi
}

expect "onepass " "--help --version build check com conform run trace " onepass ""
expect "onepass c" "check com conform " onepass c
expect "onepass conform --" "-- --as= --by-meaning --case= --count= --help --jobs= --junit= --keep= --max-output= --seed= --shrink= --timeout= " onepass conform --
expect "onepass conform --as " "barecomp progcomp spacedcomp " onepass conform --as ""
expect "onepass conform --as=b" "barecomp " onepass conform --as = b
expect "onepass conform --keep f" "frame.txt " onepass conform --keep f
expect "onepass conform --as barecomp -- cat f" "frame.txt " onepass conform --as barecomp -- cat f
expect "onepass check -c " "barecomp progcomp spacedcomp " onepass check -c ""
expect "onepass check --compiler=s" "spacedcomp " onepass check --compiler = s
expect "onepass check --color=a" "always auto " onepass check --color = a
expect "onepass check --diagnostics-format=" "json text " onepass check --diagnostics-format = ""
expect "onepass build --" "--color= --compiler= --diagnostics-format= --help " onepass build --
expect "onepass run --m" "--max-steps " onepass run --m
expect "onepass trace --j" "--json " onepass trace --j
expect "onepass build sum" "sum.asm sum.pas " onepass build sum
expect "onepass com sum.pas -o f" "frame.txt " onepass com sum.pas -o f
exit "$failed"
