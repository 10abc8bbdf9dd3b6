#!/usr/bin/env bash
# Fuzzes progcomp, spacedcomp and barecomp with AFL++ in parallel, each for
# SECONDS, reading standard input, then re-checks every saved input (queue,
# crashes, hangs) with the property checker. With SANITIZE=ON the fuzzed
# programs carry the address and undefined-behaviour sanitizers.
#   usage: [SANITIZE=ON] fuzz/run.sh SECONDS
set -euo pipefail
seconds=${1:?usage: fuzz/run.sh SECONDS}
cd "$(dirname "$0")/.."
sanitize=${SANITIZE:-OFF}
instrumented=build-fuzz-afl
findings=build-fuzz-findings
if [ "$sanitize" = ON ]; then
  instrumented=build-fuzz-afl-sanitize
  findings=build-fuzz-findings-sanitize
  export AFL_USE_ASAN=1 AFL_USE_UBSAN=1
fi
seeds=$findings/seeds

# Debian's clang 14 has no std::source_location, and its GCC plugin refuses
# the installed GCC, so the classic assembler-instrumenting wrapper it is.
if [ ! -x "$instrumented/compilers/progcomp/progcomp" ]; then
  CC=${AFL_CC_WRAPPER:-afl-gcc} CXX=${AFL_CXX_WRAPPER:-afl-g++} \
    cmake -S . -B "$instrumented" -DBUILD_TESTING=OFF -DWITH_TOOLS=OFF -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$instrumented" -j "$(nproc)" --target progcomp spacedcomp barecomp

# The seeds: every row of the black-box tables, a few generated inputs, the
# shipped examples and the hand-made ones.
tables=build-fuzz
if [ "$sanitize" = ON ]; then tables=build-fuzz-sanitize; fi
cmake -S . -B "$tables" -DSANITIZE="$sanitize" -DBUILD_TESTING=ON > /dev/null
cmake --build "$tables" -j "$(nproc)" --target fuzz_seeds
rm -rf "$seeds"
"$tables/fuzz/fuzz_seeds" "$seeds"
find examples -maxdepth 1 -type f -size -4097c -exec cp {} "$seeds/" \;
cp fuzz/seeds/* "$seeds/"

export AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
for program in progcomp spacedcomp barecomp; do
  rm -rf "${findings:?}/$program"
  afl-fuzz -i "$seeds" -o "$findings/$program" -x fuzz/tokens.dict -V "$seconds" -t 1000 -m none \
    -- "$instrumented/compilers/$program/$program" > "$findings/$program.log" 2>&1 &
done
wait

for program in progcomp spacedcomp barecomp; do
  stats=$findings/$program/default/fuzzer_stats
  echo "$program: $(grep -E '^(execs_done|corpus_count|saved_crashes|saved_hangs) ' "$stats" | tr -s ' ' | tr '\n' ' ')"
done

bash fuzz/recheck.sh "$findings"
