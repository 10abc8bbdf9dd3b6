#!/usr/bin/env python3
"""Speed and memory of the three compilers beside the cost of their writes.

For each program and input size it times, as the median of several runs after
a warm-up, the compiler writing to a regular file and to a pipe (read by
`cat > /dev/null`), and beside it the limit: the same listing bytes handed on
to the same kind of sink by `dd ibs=1M obs=128` (large reads, 128-byte
writes), and for reference `dd bs=128`. Each case runs on the whole
machine and, pinned with `taskset`, on two cores and on one, every process
of a case (compiler, dd, the pipe's reader) on the same cores. Beside the
compiler's ratio to the limit stands its 90 % bootstrap interval over the
runs: on a host whose pipe or scheduler moves a run by more than the
target, an interval that spans the target leaves it undecided. Peak memory
comes from /usr/bin/time, instruction counts of the compiling thread from
callgrind on the smallest input.
A benchmark, not a test: nothing here fails on a time.
"""

import argparse
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import time

SEED = 20261222
MB = 1_000_000
PROGRAMS = ("progcomp", "spacedcomp", "barecomp")
KEYWORDS = {"PROGRAM", "BEGIN", "END", "IF", "THEN", "ELSE", "WHILE", "DO", "REPEAT", "UNTIL"}


# ---------------------------------------------------------------- inputs

def random_name(rng):
    while True:
        name = "".join(rng.choice("abcdefghijklmnopqrstuvwxyzABCXYZ") for _ in range(rng.randint(1, 8)))
        if name.upper() not in KEYWORDS:
            return name


def random_number(rng):
    return str(rng.choice((rng.randint(0, 9), rng.randint(0, 999), rng.randint(0, 65535))))


class ExpressionMaker:
    """Random expressions, parentheses at most `max_depth` deep; `gap`
    gives the text between two tokens."""

    def __init__(self, rng, gap, max_depth):
        self.rng, self.gap, self.max_depth = rng, gap, max_depth

    def factor(self, depth):
        roll = self.rng.random()
        if roll < 0.15 and depth < self.max_depth:
            return "(" + self.gap() + self.expression(depth + 1) + self.gap() + ")"
        if roll < 0.6:
            return random_name(self.rng)
        return random_number(self.rng)

    def term(self, depth):
        parts = [self.factor(depth)]
        for _ in range(self.rng.choice((0, 0, 1, 2))):
            parts += [self.rng.choice("*/"), self.factor(depth)]
        return self.gap().join(parts)

    def expression(self, depth=0):
        parts = [self.rng.choice(("", "", "", "", "-", "+")) + self.gap() + self.term(depth)]
        for _ in range(self.rng.choice((0, 1, 1, 2, 3))):
            parts += [self.rng.choice("+-"), self.term(depth)]
        return self.gap().join(parts)


def spaced_gap(rng):
    return lambda: rng.choice((" ", " ", " ", "", "  ", "\t", "\r\n", "\n  "))


class ProgramMaker:
    """Statements of progcomp: assignments, IF/WHILE/REPEAT and blocks nested
    at most `max_depth` deep, far inside the stack's limits."""

    def __init__(self, rng, max_depth=5):
        self.rng, self.max_depth = rng, max_depth
        self.expressions = ExpressionMaker(rng, spaced_gap(rng), max_depth=3)

    def keyword(self, word):
        return self.rng.choice((word, word, word.lower(), word.capitalize()))

    def assignment(self):
        return random_name(self.rng) + " := " + self.expressions.expression()

    def statement(self, depth, indent, before_else=False):
        roll = self.rng.random()
        if depth >= self.max_depth or roll < 0.55:
            return self.assignment()
        inner = indent + "  "
        if before_else or roll < 0.65:
            return self.block(depth, indent)
        if roll < 0.8:
            condition = self.expressions.expression()
            if self.rng.random() < 0.5:
                return (f"{self.keyword('IF')} {condition} {self.keyword('THEN')}\r\n{inner}"
                        + self.statement(depth + 1, inner, before_else=True)
                        + f"\r\n{indent}{self.keyword('ELSE')} " + self.statement(depth + 1, inner))
            return f"{self.keyword('IF')} {condition} {self.keyword('THEN')}\r\n{inner}" + self.statement(depth + 1, inner)
        if roll < 0.9:
            return (f"{self.keyword('WHILE')} {self.expressions.expression()} {self.keyword('DO')}\r\n{inner}"
                    + self.statement(depth + 1, inner))
        body = "".join(f"{inner}{self.statement(depth + 1, inner)};\r\n" for _ in range(self.rng.randint(0, 3)))
        return f"{self.keyword('REPEAT')}\r\n{body}{indent}{self.keyword('UNTIL')} {self.expressions.expression()}"

    def block(self, depth, indent):
        inner = indent + "  "
        body = "".join(f"{inner}{self.statement(depth + 1, inner)};\r\n" for _ in range(self.rng.randint(0, 4)))
        return f"{self.keyword('BEGIN')}\r\n{body}{indent}{self.keyword('END')}"


def pooled(rng, pool, separators, size):
    """Pieces drawn from the pool until about `size` bytes: random text at any
    size without paying for fresh random text per byte."""
    pieces, total = [], 0
    while total < size:
        for piece, separator in zip(rng.choices(pool, k=4096), rng.choices(separators, k=4096)):
            pieces += [separator, piece]
            total += len(separator) + len(piece)
            if total >= size:
                break
    return pieces


def progcomp_source(rng, size):
    maker = ProgramMaker(rng)
    pool = ["  " + maker.statement(1, "  ") + ";" for _ in range(5000)]
    body = pooled(rng, pool, ["\r\n"], size)
    return "PROGRAM bench;\r\nBEGIN" + "".join(body) + "\r\nEND.\r\n"


def assignment_source(rng, size, gap, separators):
    maker = ExpressionMaker(rng, gap, max_depth=2)
    pool = [maker.term(0) for _ in range(5000)]
    terms = pooled(rng, pool, separators, size)
    return "total" + gap() + ":=" + gap() + "first" + "".join(terms) + "\r\n"


def make_source(program, size):
    rng = random.Random(f"{SEED}-{program}-{size}")
    if program == "progcomp":
        return progcomp_source(rng, size)
    if program == "spacedcomp":
        return assignment_source(rng, size, spaced_gap(rng), [" + ", "-", " -\r\n", "+ ", "\t+\t"])
    return assignment_source(rng, size, lambda: "", ["+", "-"])


def source_path(work, program, size_mb):
    path = os.path.join(work, f"{program}-{size_mb:g}MB.src")
    if not os.path.exists(path):
        text = make_source(program, int(size_mb * MB))
        with open(path + ".part", "wb") as out:
            out.write(text.encode("ascii"))
        os.replace(path + ".part", path)
    return path


# ---------------------------------------------------------------- measuring

CORE_SETS = {"all": [], "2": ["taskset", "-c", "0,1"], "1": ["taskset", "-c", "0"]}


def run_to_file(command, stdin_path, out_path):
    with open(stdin_path, "rb") as source, open(out_path, "wb") as sink:
        start = time.perf_counter()
        status = subprocess.run(command, stdin=source, stdout=sink).returncode
        elapsed = time.perf_counter() - start
    return elapsed, status


def run_to_pipe(command, stdin_path, pinning):
    with open(stdin_path, "rb") as source:
        start = time.perf_counter()
        reader = subprocess.Popen(pinning + ["sh", "-c", "cat > /dev/null"], stdin=subprocess.PIPE)
        writer = subprocess.Popen(command, stdin=source, stdout=reader.stdin)
        reader.stdin.close()
        status = writer.wait()
        reader.wait()
        elapsed = time.perf_counter() - start
    return elapsed, status


def timings(compiler, source, listing, sink_dir, runs, pinning):
    """Seconds of every timed run of each command on each sink, the kinds
    alternating."""
    commands = {
        "compiler": (pinning + [compiler], source),
        "limit": (pinning + ["dd", f"if={listing}", "ibs=1M", "obs=128", "status=none"], os.devnull),
        "dd128": (pinning + ["dd", f"if={listing}", "bs=128", "status=none"], os.devnull),
    }
    sink_file = os.path.join(sink_dir, "sink.out")
    cases = {}
    for kind, (command, stdin_path) in commands.items():
        cases[("file", kind)] = lambda command=command, stdin_path=stdin_path: run_to_file(command, stdin_path, sink_file)
        cases[("pipe", kind)] = lambda command=command, stdin_path=stdin_path: run_to_pipe(command, stdin_path, pinning)
    seconds = {case: [] for case in cases}
    for run in range(runs + 1):
        for case, measure in cases.items():
            elapsed, status = measure()
            if status != 0:
                sys.exit(f"{case} exited with status {status}")
            if run > 0:
                seconds[case].append(elapsed)
    return seconds


def ratio_interval(numerators, denominators, draws=2000):
    """90 % bootstrap interval of the ratio of two medians: how far the runs'
    own spread leaves that ratio undecided."""
    rng = random.Random(SEED)
    ratios = sorted(statistics.median(rng.choices(numerators, k=len(numerators)))
                    / statistics.median(rng.choices(denominators, k=len(denominators))) for _ in range(draws))
    return ratios[draws // 20], ratios[draws - 1 - draws // 20]


def compiled_whole(listing):
    """The listing ends with the program's last line, not with an error."""
    with open(listing, "rb") as lines:
        lines.seek(max(0, os.path.getsize(listing) - 64))
        tail = lines.read()
    return tail.endswith(b"\tINT   21h\r\n") or tail.endswith(b"\tMOV   [TOTAL],AX\r\n")


def peak_resident_kib(compiler, source, sink_dir):
    report = os.path.join(sink_dir, "time.out")
    with open(source, "rb") as stdin, open(os.path.join(sink_dir, "sink.out"), "wb") as stdout:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, compiler], stdin=stdin, stdout=stdout, check=True)
    with open(report) as lines:
        return int(lines.read().split()[-1])


def instruction_profile(compiler, source, work, top):
    """Instructions of the compiling thread (the first) and the routines with
    the most of them (self cost); a writer thread's count is not included."""
    profile = os.path.join(work, os.path.basename(compiler) + ".callgrind")
    with open(source, "rb") as stdin, open(os.path.join(work, "callgrind.listing"), "wb") as stdout:
        subprocess.run(["valgrind", "--tool=callgrind", "--quiet", "--separate-threads=yes",
                        f"--callgrind-out-file={profile}", compiler],
                       stdin=stdin, stdout=stdout, check=True)
    report = subprocess.run(["callgrind_annotate", "--threshold=100", profile + "-01"],
                            capture_output=True, text=True, check=True).stdout
    total = int(re.search(r"^\s*([\d,]+) \(100\.0%\)\s+PROGRAM TOTALS", report, re.M).group(1).replace(",", ""))
    # Code inlined from a header counts under the header's name: add it up
    # per routine, arguments dropped.
    by_routine = {}
    section = report.split("file:function", 1)[1].split("\n\n", 1)[0]
    for line in section.splitlines():
        match = re.match(r"^\s*([\d,]+) \(\s*[\d.]+%\)\s+(\S.*?)(?: \[.*\])?$", line)
        if match and "PROGRAM TOTALS" not in line:
            name = match.group(2).split(":", 1)[-1].split("(", 1)[0].split("'", 1)[0]
            by_routine[name] = by_routine.get(name, 0) + int(match.group(1).replace(",", ""))
    ranked = sorted(by_routine.items(), key=lambda item: -item[1])[:top]
    return total, [f"{name} {100 * count / total:.1f}%" for name, count in ranked]


# ---------------------------------------------------------------- report

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="build directory holding the programs (default: build)")
    parser.add_argument("--sizes", default="1,10,100", help="source sizes in MB, comma-separated (default: 1,10,100)")
    parser.add_argument("--quick", action="store_true", help="sizes 1 and 10 MB only")
    parser.add_argument("--runs", type=int, default=5, help="timed runs after the warm-up (default: 5)")
    parser.add_argument("--programs", default=",".join(PROGRAMS))
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "onepass-bench"),
                        help="where inputs, listings and sink files go")
    parser.add_argument("--cores", default="all,2,1",
                        help="core sets, comma-separated: all (no pinning), 2 (cores 0,1), 1 (core 0) (default: all,2,1)")
    parser.add_argument("--no-callgrind", action="store_true", help="skip the instruction counts")
    parser.add_argument("--top", type=int, default=5, help="routines listed per program from callgrind")
    args = parser.parse_args()

    sizes = [1.0, 10.0] if args.quick else [float(size) for size in args.sizes.split(",")]
    programs = args.programs.split(",")
    os.makedirs(args.work, exist_ok=True)
    core_sets = args.cores.split(",")
    if any(cores not in CORE_SETS for cores in core_sets):
        sys.exit(f"--cores takes {', '.join(CORE_SETS)}")
    header = ("program", "src MB", "lst MB", "cores", "sink", "compiler s", "limit s", "dd128 s",
              "c/limit", "c/limit 90 %", "c/dd128", "src MB/s", "RSS KiB", "Ir/src B", "Ir/lst B")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header), flush=True)
    profiles = {}
    for program in programs:
        compiler = os.path.abspath(os.path.join(args.build, "compilers", program, program))
        for size_mb in sizes:
            size_tag = f"{size_mb:g}"
            source = source_path(args.work, program, size_mb)
            listing = os.path.join(args.work, f"{program}-{size_tag}MB.lst")
            if run_to_file([compiler], source, listing)[1] != 0 or not compiled_whole(listing):
                sys.exit(f"{program} did not compile {source} to its end")
            source_bytes, listing_bytes = os.path.getsize(source), os.path.getsize(listing)
            rss = peak_resident_kib(compiler, source, args.work)
            per_source = per_listing = None
            if size_mb == min(sizes) and not args.no_callgrind:
                total, routines = instruction_profile(compiler, source, args.work, args.top)
                per_source, per_listing = total / source_bytes, total / listing_bytes
                profiles[program] = routines
            counts = ("-", "-") if per_source is None else (f"{per_source:.1f}", f"{per_listing:.2f}")
            for cores in core_sets:
                seconds = timings(compiler, source, listing, args.work, args.runs, CORE_SETS[cores])
                for sink in ("file", "pipe"):
                    compiled, limit, dd128 = (statistics.median(seconds[(sink, kind)])
                                              for kind in ("compiler", "limit", "dd128"))
                    low, high = ratio_interval(seconds[(sink, "compiler")], seconds[(sink, "limit")])
                    print(f"| {program} | {source_bytes / MB:.1f} | {listing_bytes / MB:.1f} | {cores} | {sink} | "
                          f"{compiled:.3f} | {limit:.3f} | {dd128:.3f} | {compiled / limit:.2f} | {low:.2f}-{high:.2f} | "
                          f"{compiled / dd128:.2f} | {source_bytes / MB / compiled:.1f} | {rss} | "
                          f"{counts[0]} | {counts[1]} |", flush=True)
    for program, routines in profiles.items():
        print(f"\ntop routines of {program} (callgrind, self instructions): " + ", ".join(routines))


if __name__ == "__main__":
    main()
