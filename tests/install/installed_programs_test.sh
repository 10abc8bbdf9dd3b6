#!/usr/bin/env bash
# Installs a build into a scratch folder, by `cmake --install` or from the
# Debian package cpack makes (which lintian must pass with no error and no
# warning), and runs the installed programs as a user would, from PATH, on
# the installed examples:
#   installed_programs_test.sh install|package BUILD_FOLDER WITH_TOOLS
set -euo pipefail
way=$1
build=$2
with_tools=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
server=""
clean_up() {
  if [[ -n $server ]]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap clean_up EXIT

case $way in
  install)
    cmake --install "$build" --prefix "$scratch/prefix" > /dev/null
    prefix=$scratch/prefix
    ;;
  package)
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" > /dev/null
    packages=("$scratch"/package/*.deb)
    [[ ${#packages[@]} == 1 && -f ${packages[0]} ]] || fail "cpack made no single .deb: ${packages[*]}"
    depends=$(dpkg-deb -f "${packages[0]}" Depends)
    echo "Depends: $depends"
    if [[ $with_tools == ON ]]; then
      [[ $depends =~ (^|, )nasm(,|$) && $depends == *libunicorn2* ]] || fail "the package must depend on nasm and libunicorn2"
    else
      [[ $depends != *nasm* && $depends != *unicorn* ]] || fail "the compilers alone need neither nasm nor unicorn"
    fi
    lintian --fail-on error,warning "${packages[0]}" || fail "lintian finds errors or warnings in the package"
    echo "lintian: no error and no warning"
    dpkg -x "${packages[0]}" "$scratch/root"
    prefix=$scratch/root/usr
    ;;
  *) fail "unknown way: $way" ;;
esac

examples=$prefix/share/onepass-compilers/examples
export PATH=$prefix/bin:$PATH
# Nothing may depend on the folder it is started from.
cd /

for program in progcomp spacedcomp barecomp; do
  [[ $(command -v $program) == "$prefix/bin/$program" ]] || fail "$program is not found on PATH in $prefix/bin"
done
# Each page is where man looks for it, compressed whole, with neither a
# name nor a time in the gzip header (flags and time all zero).
check_manual_pages() {
  local page found
  for page in "$@"; do
    found=$(MANPATH=$prefix/share/man man -w "$page") || fail "man finds no page $page"
    [[ $found == "$prefix/share/man/man1/$page.1.gz" ]] || fail "man finds $page at $found"
    gzip -t "$found" || fail "$found is not whole"
    [[ $(od -An -tx1 -j3 -N5 "$found") == " 00 00 00 00 00" ]] || fail "$found keeps a name or a time"
  done
}
check_manual_pages progcomp spacedcomp barecomp
documentation=$prefix/share/doc/onepass-compilers
[[ -f $documentation/copyright && -f $documentation/changelog.gz ]] || fail "no copyright or changelog.gz in $documentation"
for program in progcomp spacedcomp barecomp; do
  [[ -x $prefix/libexec/onepass-compilers/${program}_trace ]] || fail "${program}_trace is not in $prefix/libexec/onepass-compilers"
  ! command -v ${program}_trace > /dev/null || fail "${program}_trace is on PATH"
done

check_listing() {
  local compiler=$1 source=$2
  "$compiler" < "$examples/$source" | cmp - "$examples/${source%.*}.lst" || fail "$compiler $source"
}
check_listing progcomp countdown.pas
check_listing spacedcomp frame.txt
check_listing barecomp parabola.txt
echo "compilers: the installed examples compile to their listings"

[[ $with_tools == ON ]] || exit 0

check_manual_pages asmrun playground onepass onepass-conform
ran=$(progcomp < "$examples/countdown.pas" | asmrun N=10)
[[ $ran == $'N=0 0\nSTEPS=10 10' ]] || fail "asmrun printed: $ran"
echo "asmrun: countdown from 10 ends with N=0 STEPS=10"

# onepass finds the compilers beside it in bin; bash-completion finds its completion.
[[ $(command -v onepass) == "$prefix/bin/onepass" ]] || fail "onepass is not found on PATH in $prefix/bin"
ran=$(onepass run "$examples/countdown.pas" N=10)
[[ $ran == $'N=0 0\nSTEPS=10 10' ]] || fail "onepass run printed: $ran"
printf 'x:=1\n' > "$scratch/one.txt"
onepass build -c barecomp "$scratch/one.txt" || fail "onepass build failed"
[[ $(cat "$scratch/one.asm") == $'\tMOV   AX,1\r\n\tMOV   [X],AX\r' ]] || fail "onepass build wrote: $(cat -A "$scratch/one.asm")"
[[ $(onepass trace -c barecomp "$scratch/one.txt" | tail -1) == "exit 0 after 5 bytes" ]] || fail "onepass trace did not end its trace"
[[ -f $prefix/share/bash-completion/completions/onepass ]] || fail "no bash completion for onepass"
echo "onepass: runs, builds and traces with the installed compilers; its completion is installed"

# Starts the installed playground with these options; sets server and address.
start_playground() {
  rm -f "$scratch/address"
  mkfifo "$scratch/address"
  playground --port 0 --host 127.0.0.1 "$@" > "$scratch/address" &
  server=$!
  local line
  read -r -t 10 line < "$scratch/address" || fail "the playground printed no address"
  [[ $line =~ ^playground:\ (http://127\.0\.0\.1:[0-9]+/)$ ]] || fail "the playground printed: $line"
  address=${BASH_REMATCH[1]}
}

stop_playground() {
  kill "$server"
  wait "$server" || fail "the playground ended with status $? on SIGTERM"
  server=""
}

compile_reply() {
  curl -sS --max-time 10 -H 'Content-Type: application/json' \
    -d '{"compiler":"barecomp","source":"a:=1"}' "${address}api/compile"
}

# The page as static files, with the compilers and the compile reply as WebAssembly.
for file in index.html onepass_worker.js service_worker.js examples.json wasm/compile_reply.wasm \
    wasm/progcomp_trace.wasm wasm/spacedcomp_trace.wasm wasm/barecomp_trace.wasm; do
  [[ -s "$prefix/share/onepass-compilers/web/$file" ]] || fail "the installed site has no $file"
done

# The page the playground serves must be the installed one: mark it.
marker="<!-- installed copy $$ -->"
echo "$marker" >> "$prefix/share/onepass-compilers/web/index.html"
start_playground
[[ $(curl -sS --max-time 10 "$address") == *"$marker"* ]] || fail "the playground does not serve the installed page"
curl -sS --max-time 10 "${address}api/examples" | grep -q '"countdown.pas"' || fail "the playground lists no installed example"
reply=$(compile_reply)
[[ $reply == *'"listing":"\tMOV   AX,1\r\n\tMOV   [A],AX\r\n"'* ]] || fail "the compile answered: $reply"
stop_playground
echo "playground: serves the installed page and examples, answers a compile, stops cleanly"

# The options still override: a page and a barecomp of the test's own.
mkdir -p "$scratch/web" "$scratch/compilers"
echo "<!-- the other page -->" > "$scratch/web/index.html"
# A barecomp trace variant of the test's own: its listing and its trace.
printf '#!/bin/sh\nprintf "\\tNOP\\r\\n"\nprintf "onepass-trace 1\\nl 1 0\\nexit 0 0\\n" >&3\n' > "$scratch/compilers/barecomp_trace"
chmod +x "$scratch/compilers/barecomp_trace"
start_playground --web-dir "$scratch/web" --compilers-dir "$scratch/compilers"
[[ $(curl -sS --max-time 10 "$address") == "<!-- the other page -->" ]] || fail "--web-dir is not served"
reply=$(compile_reply)
[[ $reply == *'"listing":"\tNOP\r\n"'* ]] || fail "--compilers-dir is not used: $reply"
stop_playground
echo "playground: --web-dir and --compilers-dir override the installed folders"
