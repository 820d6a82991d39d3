#!/usr/bin/env python3
"""Writes the tool bar's glyph strips, resources/glyph_*.xpm, and the pictures for screens of
twice the resolution beside every picture: glyph_*@2x.xpm, kind_*@2x.xpm, cursor_*@2x.xpm.
From the project's root:

    python3 scripts/make_glyphs.py

The build does not run this script; its output is committed. Change a drawing here and run it
again rather than editing the glyph files. The kind pictures and cursors are drawn by hand in
their 1x XPM files; their @2x files come from them.

A @2x picture is its drawing enlarged with Scale2x: each pixel becomes four, and where two
neighbours of the same colour meet at a corner the corner takes their colour, so diagonals and
curves come out as finer steps instead of the double-size stairs of plain enlarging.

A glyph is drawn once in roles (ink, page outline, paper, ...); each role has a colour per state,
so the four pictures of a strip (up, disabled, pressed, down) cannot drift apart. Pixels without
a role are "None" in the XPM: transparent, so the button face shows through.
"""

import os
import sys

UP, DISABLED, PRESSED, DOWN = range(4)

BLACK = "#000000"
GREY = "#808080"
RED = "#FF0000"
WHITE = "#FFFFFF"
LIGHT_GREY = "#C0C0C0"
CYAN = "#00E0E0"
DARK_CYAN = "#008080"
YELLOW = "#FFFF00"

# Role -> colours up, disabled, pressed, down. Disabled pictures hold no black: the
# whole drawing goes grey, as a disabled button's picture does everywhere else on the desktop.
ROLES = {
    "k": (BLACK, GREY, BLACK, RED),  # ink: letters and arrows, red while the button is down
    "o": (BLACK, GREY, BLACK, BLACK),  # the outline of a page
    "w": (WHITE, WHITE, WHITE, WHITE),  # paper
    "f": (LIGHT_GREY, LIGHT_GREY, LIGHT_GREY, LIGHT_GREY),  # the folded corner
    "c": (CYAN, LIGHT_GREY, CYAN, CYAN),  # the return arrow
    "d": (DARK_CYAN, GREY, DARK_CYAN, DARK_CYAN),  # its edge, so it stands off a light face
    "y": (YELLOW,) * 4,
    "r": (RED,) * 4,
}


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.cells = [[None] * width for _ in range(height)]

    def set(self, x, y, role):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.cells[y][x] = role

    def stamp(self, art, x0, y0, role=None):
        """Copies a picture drawn as text: '.' leaves the canvas alone, any other character is a
        role, or `role` when given."""
        for dy, row in enumerate(art):
            for dx, ch in enumerate(row):
                if ch != ".":
                    self.set(x0 + dx, y0 + dy, role or ch)

    def page(self, left, top, right, bottom, fold):
        """A sheet of paper with its top-right corner folded down by `fold` pixels."""
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                cut = x - (right - fold) > y - top  # above the fold's diagonal
                if cut:
                    continue
                edge = x in (left, right) or y in (top, bottom) or x - (right - fold) == y - top
                self.set(x, y, "o" if edge else "w")
        # The flap: the corner folded over, a triangle under the diagonal.
        for y in range(top + 1, top + fold):
            for x in range(right - fold + 1, right - fold + 1 + (y - top)):
                self.set(x, y, "f")
        for i in range(fold + 1):
            self.set(right - fold + i, top + fold, "o")  # the flap's lower edge
            self.set(right - fold, top + i, "o")  # and its left edge


def width_of(art):
    return max(len(row) for row in art)


def text(canvas, letters, x0, y0, role="k", gap=1):
    x = x0
    for art in letters:
        canvas.stamp(art, x, y0, role)
        x += width_of(art) + gap


# Serif capitals, 12 pixels high: two-pixel stems, one-pixel serifs.
SERIF_S = [
    "...####.#",
    "..##..###",
    ".##....##",
    ".##.....#",
    ".###.....",
    "..#####..",
    "....####.",
    "......###",
    "#......##",
    "##.....##",
    "###...##.",
    "#.#####..",
]
SERIF_E = [
    "##########",
    ".##.....##",
    ".##......#",
    ".##...#...",
    ".##...#...",
    ".#######..",
    ".##...#...",
    ".##...#...",
    ".##......#",
    ".##......#",
    ".##.....##",
    "##########",
]
SERIF_J = [
    "..######",
    "....##..",
    "....##..",
    "....##..",
    "....##..",
    "....##..",
    "....##..",
    "....##..",
    "#...##..",
    "##..##..",
    "##.##...",
    ".###....",
]
# The thin right stem of a roman U runs into a heavy bowl.
SERIF_U = [
    "####...###",
    ".##.....#.",
    ".##.....#.",
    ".##.....#.",
    ".##.....#.",
    ".##.....#.",
    ".##.....#.",
    ".##.....#.",
    ".##.....#.",
    ".##....##.",
    "..##..##..",
    "...####...",
]

# Bold capitals for the newline buttons: 7 high when alone, 5 high when two lines share a glyph.
TALL = {
    "C": [".####.", "##..##", "##....", "##....", "##....", "##..##", ".####."],
    "R": ["#####.", "##..##", "##..##", "#####.", "##.##.", "##..##", "##..##"],
    "L": ["##....", "##....", "##....", "##....", "##....", "##....", "######"],
    "F": ["######", "##....", "##....", "#####.", "##....", "##....", "##...."],
}
SHORT = {
    "C": [".####", "##...", "##...", "##...", ".####"],
    "R": ["####.", "##.##", "####.", "##.##", "##.##"],
    "L": ["##...", "##...", "##...", "##...", "#####"],
    "F": ["#####", "##...", "####.", "##...", "##..."],
}


def letter_glyph(art):
    canvas = Canvas(16, 16)
    canvas.stamp(art, (16 - width_of(art)) // 2, 2, "k")
    return canvas


def select_glyph():
    canvas = Canvas(16, 16)
    for y in range(3, 15):
        for x in range(1, 13):
            canvas.set(x, y, "o" if x in (1, 12) or y in (3, 14) else "y")
    # The tick runs out of the box at the top right, as if written over it.
    canvas.stamp([
        "..............rr",
        ".............rrr",
        "............rrr.",
        "...........rrr..",
        "..........rrr...",
        ".........rrr....",
        "..r.....rrr.....",
        "..rr...rrr......",
        "..rrr.rrr.......",
        "...rrrrr........",
        "....rrr.........",
        ".....r..........",
    ], 0, 1)
    return canvas


def overwrite_glyph():
    canvas = Canvas(20, 20)
    canvas.page(0, 5, 11, 19, 3)
    # Out of the page's right side, up and over, and back down into the page.
    canvas.stamp([
        "....................",
        ".......kkkkkkkk.....",
        "......kkkkkkkkkk....",
        ".....kk........kk...",
        ".....kk.........kk..",
        ".....kk.........kk..",
        ".....kk.........kk..",
        "..kkkkkkkk......kk..",
        "...kkkkkk.......kk..",
        "....kkkk........kk..",
        ".....kk.........kk..",
        "................kk..",
        "...............kk...",
        ".......kkkkkkkkkk...",
        ".......kkkkkkkkk....",
    ], 0, 0, "k")
    return canvas


def output_to_file_glyph():
    canvas = Canvas(20, 20)
    canvas.page(0, 0, 8, 10, 3)
    canvas.page(9, 10, 19, 19, 3)
    # From the first page's side across and down into the second.
    canvas.stamp([
        "kkkkkk...",
        "kkkkkkk..",
        ".....kk..",
        ".....kk..",
        "..kkkkkkkk",
        "...kkkkkk.",
        "....kkkk..",
        ".....kk...",
    ], 9, 2, "k")
    return canvas


RETURN_ARROW_HEAD = [
    "...d",
    "..dc",
    ".dcc",
    "dccc",
    ".dcc",
    "..dc",
    "...d",
]


def return_arrow(canvas, top, bar):
    """A return arrow: a stem down the right side from row `top`, then a bar to the left along
    rows bar and bar + 1, ending in a head that points left."""
    for y in range(top, bar + 2):
        canvas.set(16, y, "c")
        canvas.set(17, y, "c")
        canvas.set(15, y, "d")
        canvas.set(18, y, "d")
    for x in range(4, 19):
        canvas.set(x, bar - 1, "d")
        canvas.set(x, bar + 2, "d")
    for x in range(4, 18):
        canvas.set(x, bar, "c")
        canvas.set(x, bar + 1, "c")
    for x in range(15, 19):
        canvas.set(x, top - 1, "d")
    # The inner corner of the stem and the bar keeps its edge on the inside only.
    canvas.set(15, bar, "c")
    canvas.set(15, bar + 1, "c")
    canvas.stamp(RETURN_ARROW_HEAD, 1, bar - 2)


def newline_glyph(lines):
    canvas = Canvas(20, 20)
    if len(lines) == 2:
        font, top, step = SHORT, 1, 6
    else:
        font, top, step = TALL, 3, 0
    for i, line in enumerate(lines):
        letters = [font[ch] for ch in line]
        text(canvas, letters, 1, top + i * step)
    if len(lines) == 2:
        return_arrow(canvas, 4, 15)
    else:
        return_arrow(canvas, 4, 14)
    return canvas


GLYPHS = [
    # name, states, canvas
    ("glyph_select", 1, select_glyph()),
    ("glyph_shiftjis", 4, letter_glyph(SERIF_S)),
    ("glyph_euc", 4, letter_glyph(SERIF_E)),
    ("glyph_jis", 4, letter_glyph(SERIF_J)),
    ("glyph_utf8", 4, letter_glyph(SERIF_U)),
    ("glyph_overwrite", 4, overwrite_glyph()),
    ("glyph_outputtofile", 4, output_to_file_glyph()),
    ("glyph_crlf", 4, newline_glyph(["CR", "LF"])),
    ("glyph_lf", 4, newline_glyph(["LF"])),
    ("glyph_cr", 4, newline_glyph(["CR"])),
]


def scale2x(cells):
    """Scale2x (EPX) of a grid of cells (any comparable values): twice as wide and high."""
    height = len(cells)
    width = len(cells[0]) if height else 0
    out = [[None] * (2 * width) for _ in range(2 * height)]

    def at(x, y):
        x = min(max(x, 0), width - 1)
        y = min(max(y, 0), height - 1)
        return cells[y][x]

    for y in range(height):
        for x in range(width):
            p = cells[y][x]
            a, b, c, d = at(x, y - 1), at(x + 1, y), at(x - 1, y), at(x, y + 1)
            e0 = e1 = e2 = e3 = p
            if c == a and c != d and a != b:
                e0 = a
            if a == b and a != c and b != d:
                e1 = b
            if d == c and d != b and c != a:
                e2 = c
            if b == d and b != a and d != c:
                e3 = d
            out[2 * y][2 * x], out[2 * y][2 * x + 1] = e0, e1
            out[2 * y + 1][2 * x], out[2 * y + 1][2 * x + 1] = e2, e3
    return out


def doubled(canvas):
    big = Canvas(2 * canvas.width, 2 * canvas.height)
    big.cells = scale2x(canvas.cells)
    return big


def read_xpm(path):
    """The header values, colour lines and pixel rows of an XPM of one character per pixel."""
    with open(path, encoding="ascii") as f:
        strings = [line.split('"')[1] for line in f if line.startswith('"')]
    values = strings[0].split()
    ncolours = int(values[2])
    if values[3] != "1":
        raise ValueError(f"{path}: more than one character per pixel")
    return values, strings[1:1 + ncolours], strings[1 + ncolours:]


def write_doubled_xpm(source, target, name):
    """The XPM at source, enlarged twice with Scale2x, written to target (a hot spot doubles)."""
    values, colours, rows = read_xpm(source)
    big = ["".join(row) for row in scale2x([list(row) for row in rows])]
    values[0] = str(2 * int(values[0]))
    values[1] = str(2 * int(values[1]))
    if len(values) >= 6:
        values[4] = str(2 * int(values[4]))
        values[5] = str(2 * int(values[5]))
    out = ["/* XPM */", f"static const char *{name}_xpm[] = {{", '"' + " ".join(values) + '",']
    out += [f'"{line}",' for line in colours]
    out.append(",\n".join(f'"{row}"' for row in big))
    out.append("};")
    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(out) + "\n")


def xpm(name, states, canvas):
    # The strip in colours: one colour per pixel, "None" where nothing is drawn.
    rows = []
    for y in range(canvas.height):
        row = []
        for state in range(states):
            for x in range(canvas.width):
                role = canvas.cells[y][x]
                row.append(None if role is None else ROLES[role][state])
        rows.append(row)
    used = sorted({c for row in rows for c in row if c is not None})
    keys = {None: "."}
    for i, colour in enumerate(used):
        keys[colour] = "abcdefghijklmnopqrstuvwxyz"[i]
    out = ["/* XPM */", f"static const char *{name}_xpm[] = {{"]
    out.append(f'"{canvas.width * states} {canvas.height} {len(keys)} 1",')
    out.append('". c None",')
    for colour in used:
        out.append(f'"{keys[colour]} c {colour}",')
    lines = ['"' + "".join(keys[c] for c in row) + '"' for row in rows]
    out.append(",\n".join(lines))
    out.append("};")
    return "\n".join(out) + "\n"


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for name, states, canvas in GLYPHS:
        for suffix, drawing in (("", canvas), ("@2x", doubled(canvas))):
            path = os.path.join(root, name + suffix + ".xpm")
            with open(path, "w", encoding="ascii", newline="\n") as f:
                f.write(xpm(name + suffix.replace("@", "_"), states, drawing))
            print(os.path.normpath(path), file=sys.stderr)
    for entry in sorted(os.listdir(root)):
        if entry.startswith(("kind_", "cursor_")) and entry.endswith(".xpm") and "@" not in entry:
            name = entry[: -len(".xpm")]
            target = os.path.join(root, name + "@2x.xpm")
            write_doubled_xpm(os.path.join(root, entry), target, name + "_2x")
            print(os.path.normpath(target), file=sys.stderr)


if __name__ == "__main__":
    main()
