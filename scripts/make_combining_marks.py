#!/usr/bin/env python3
"""Writes engine/combining_marks.h: the ranges of code points whose Unicode category is Mn
(non-spacing mark) or Me (enclosing mark), which take no column of their own on screen. From
the project's root:
    scripts/make_combining_marks.py > engine/combining_marks.h
It needs python3 only (its unicodedata module); the build does not run it."""

import sys
import unicodedata


def ranges():
    first = None
    for c in range(0x110000):
        mark = unicodedata.category(chr(c)) in ("Mn", "Me")
        if mark and first is None:
            first = c
        elif not mark and first is not None:
            yield first, c - 1
            first = None
    if first is not None:
        yield first, 0x10FFFF


def main():
    table = list(ranges())
    out = sys.stdout
    out.write("#pragma once\n\n")
    out.write("// Written by scripts/make_combining_marks.py from Unicode %s; do not edit.\n"
              % unicodedata.unidata_version)
    out.write("// The code points of the categories Mn and Me, as sorted closed ranges.\n\n")
    out.write("#include \"engine/code_range.h\"\n\n")
    out.write("inline constexpr TCodeRange kCombiningMarks[] = {\n")
    cells = ["{0x%X, 0x%X}," % r for r in table]
    line = "   "
    for cell in cells:
        if len(line) + 1 + len(cell) > 100:
            out.write(line + "\n")
            line = "   "
        line += " " + cell
    out.write(line + "\n};\n")


if __name__ == "__main__":
    main()
