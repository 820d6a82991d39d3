#!/usr/bin/env python3
"""Writes the program's icon for the desktop's icon theme, from the picture the about box shows
(resources/app/moj_icon.xpm). From the project's root:

    python3 scripts/make_icons.py [--out DIR]

DIR defaults to resources/icons; below it come hicolor/<n>x<n>/apps/<id>.png for every size the
desktop asks for and hicolor/scalable/apps/<id>.svg. The build does not run this script; its
output is committed. Change the XPM and run it again rather than editing the pictures.

The SVG is the XPM's pixels as squares, so it scales without blur. A PNG of n pixels gives each
of its pixels the average colour of the part of the XPM it covers (colour weighted by opacity):
at 64, 128 and 256 that is the XPM's pixels enlarged exactly, at 32 the XPM itself, and below
32 the lines soften instead of vanishing.
"""

import argparse
import os
import struct
import sys
import zlib

ICON_ID = "invalid.moj.moj"
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, "resources", "app", "moj_icon.xpm")


def read_xpm(path):
    """The XPM's pixels as rows of (r, g, b, a) tuples."""
    with open(path, encoding="ascii") as f:
        strings = []
        for line in f:
            line = line.strip()
            if line.startswith('"'):
                strings.append(line[1:line.rindex('"')])
    width, height, ncolours, cpp = (int(v) for v in strings[0].split()[:4])
    colours = {}
    for entry in strings[1:1 + ncolours]:
        key, rest = entry[:cpp], entry[cpp:].split()
        value = rest[rest.index("c") + 1]
        if value.lower() == "none":
            colours[key] = (0, 0, 0, 0)
        else:
            colours[key] = (int(value[1:3], 16), int(value[3:5], 16), int(value[5:7], 16), 255)
    rows = []
    for row in strings[1 + ncolours:1 + ncolours + height]:
        rows.append([colours[row[x * cpp:(x + 1) * cpp]] for x in range(width)])
    return rows


def scaled(pixels, size):
    """Area-averaged picture of size x size pixels."""
    height, width = len(pixels), len(pixels[0])
    out = []
    for oy in range(size):
        y0, y1 = oy * height / size, (oy + 1) * height / size
        row = []
        for ox in range(size):
            x0, x1 = ox * width / size, (ox + 1) * width / size
            sums = [0.0, 0.0, 0.0, 0.0]
            area = 0.0
            for sy in range(int(y0), min(height, int(-(-y1 // 1)))):
                cy = min(y1, sy + 1) - max(y0, sy)
                for sx in range(int(x0), min(width, int(-(-x1 // 1)))):
                    w = cy * (min(x1, sx + 1) - max(x0, sx))
                    if w <= 0:
                        continue
                    r, g, b, a = pixels[sy][sx]
                    sums[0] += r * a * w
                    sums[1] += g * a * w
                    sums[2] += b * a * w
                    sums[3] += a * w
                    area += w
            alpha = sums[3] / area
            if sums[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(sums[i] / sums[3]) for i in range(3)) + (round(alpha),))
        out.append(row)
    return out


def png(pixels):
    """An 8-bit RGBA PNG, with nothing in it that changes from one run to the next."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def svg(pixels):
    """The pixels as squares, one rectangle per run of equal colour in a row."""
    height, width = len(pixels), len(pixels[0])
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
             f'viewBox="0 0 {width} {height}" shape-rendering="crispEdges">']
    for y, row in enumerate(pixels):
        x = 0
        while x < width:
            end = x
            while end < width and row[end] == row[x]:
                end += 1
            r, g, b, a = row[x]
            if a:
                lines.append(f'  <rect x="{x}" y="{y}" width="{end - x}" height="1" '
                             f'fill="#{r:02x}{g:02x}{b:02x}"/>')
            x = end
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "resources", "icons"))
    args = parser.parse_args()
    pixels = read_xpm(SOURCE)
    if len(pixels) != len(pixels[0]):
        sys.exit("the icon must be square")
    for size in SIZES:
        folder = os.path.join(args.out, "hicolor", f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, ICON_ID + ".png"), "wb") as f:
            f.write(png(scaled(pixels, size)))
    folder = os.path.join(args.out, "hicolor", "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, ICON_ID + ".svg"), "w", encoding="utf-8") as f:
        f.write(svg(pixels))


if __name__ == "__main__":
    main()
