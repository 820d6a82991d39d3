#!/usr/bin/env python3
"""The icon in the hicolor theme: every size the desktop asks for, each PNG as large as its
folder says, the SVG's canvas square, and the committed pictures exactly what
scripts/make_icons.py draws from the about box's picture today.

Usage: icons_test.py SOURCE_DIR
"""

import filecmp
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

ICON_ID = "invalid.moj.moj"
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise ValueError(f"{path} is no PNG")
    return struct.unpack(">II", head[16:24])


def main():
    source = sys.argv[1]
    theme = os.path.join(source, "resources", "icons", "hicolor")
    problems = []
    folders = sorted(os.listdir(theme))
    expected = sorted([f"{n}x{n}" for n in SIZES] + ["scalable"])
    if folders != expected:
        problems.append(f"theme folders {folders}, expected {expected}")
    for n in SIZES:
        path = os.path.join(theme, f"{n}x{n}", "apps", ICON_ID + ".png")
        if not os.path.isfile(path):
            problems.append(f"missing {path}")
            continue
        if png_size(path) != (n, n):
            problems.append(f"{path} is {png_size(path)}, its folder says {n}x{n}")
    svg = os.path.join(theme, "scalable", "apps", ICON_ID + ".svg")
    root = ElementTree.parse(svg).getroot()
    box = root.get("viewBox", "").split()
    if root.tag != "{http://www.w3.org/2000/svg}svg" or len(box) != 4 or box[2] != box[3]:
        problems.append(f"{svg}: no square SVG canvas ({root.tag}, viewBox {box})")

    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, os.path.join(source, "scripts", "make_icons.py"), "--out", out],
                       check=True)
        for n in SIZES:
            rel = os.path.join("hicolor", f"{n}x{n}", "apps", ICON_ID + ".png")
            committed = os.path.join(source, "resources", "icons", rel)
            if os.path.isfile(committed) and not filecmp.cmp(committed, os.path.join(out, rel), shallow=False):
                problems.append(f"{rel} differs from what make_icons.py draws: run it again")
        rel = os.path.join("hicolor", "scalable", "apps", ICON_ID + ".svg")
        if not filecmp.cmp(svg, os.path.join(out, rel), shallow=False):
            problems.append(f"{rel} differs from what make_icons.py draws: run it again")

    for problem in problems:
        print("FAIL:", problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
