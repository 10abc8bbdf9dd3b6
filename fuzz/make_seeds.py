#!/usr/bin/env python3
"""Writes a seed corpus: the shipped examples and the input bytes of every
row of the black-box tables whose input is a plain string literal."""

import pathlib
import re
import sys

ROW = re.compile(r'\{"[^"]*",\s*[A-Za-z_| ]+,\s*((?:"(?:[^"\\]|\\.)*"\s*)+)[,}]')
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
SIMPLE_ESCAPES = {"n": 10, "r": 13, "t": 9, "a": 7, "0": 0, "\\": 92, '"': 34, "'": 39}


def decode(body: str) -> bytes:
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("latin-1")
            i += 1
            continue
        kind = body[i + 1]
        if kind == "x":
            digits = re.match(r"[0-9a-fA-F]+", body[i + 2:]).group(0)
            out.append(int(digits, 16) & 0xFF)
            i += 2 + len(digits)
        elif kind in "01234567" and re.match(r"[0-7]{1,3}", body[i + 1:]):
            digits = re.match(r"[0-7]{1,3}", body[i + 1:]).group(0)
            out.append(int(digits, 8) & 0xFF)
            i += 1 + len(digits)
        else:
            out.append(SIMPLE_ESCAPES[kind])
            i += 2
    return bytes(out)


def main() -> None:
    root, target = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    target.mkdir(parents=True, exist_ok=True)
    seeds = {p.read_bytes() for p in sorted((root / "examples").glob("*")) if p.is_file()}
    for source in sorted((root / "tests").rglob("*.cpp")):
        for row in ROW.finditer(source.read_text(encoding="latin-1")):
            seeds.add(b"".join(decode(m.group(1)) for m in LITERAL.finditer(row.group(1))))
    for number, seed in enumerate(sorted(s for s in seeds if 0 < len(s) <= 4096)):
        (target / f"seed{number:04d}").write_bytes(seed)


main()
