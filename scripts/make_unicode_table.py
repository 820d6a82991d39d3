#!/usr/bin/env python3
"""Writes engine/unicode_table.h: the character table between Shift-JIS, EUC, JIS and Unicode,
read from glibc's CP932 and EUC-JP converters (iconv, called through libc). From the project's
root:
    python3 scripts/make_unicode_table.py > engine/unicode_table.h
It needs python3 and glibc's gconv modules only; the build does not run it."""

import ctypes
import sys

libc = ctypes.CDLL("libc.so.6", use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t)]
FAILED = ctypes.c_size_t(-1).value


def opener(to_code, from_code):
    cd = libc.iconv_open(to_code.encode(), from_code.encode())
    if cd is None or cd == FAILED:
        sys.exit(f"iconv cannot convert {from_code} to {to_code}")
    return cd


def convert(cd, data):
    """The whole of data converted, or None when iconv refuses any of it."""
    libc.iconv(cd, None, None, None, None)
    inbuf = ctypes.create_string_buffer(data, len(data))
    outbuf = ctypes.create_string_buffer(64)
    ip, il = ctypes.cast(inbuf, ctypes.c_char_p), ctypes.c_size_t(len(data))
    op, ol = ctypes.cast(outbuf, ctypes.c_char_p), ctypes.c_size_t(64)
    if libc.iconv(cd, ctypes.byref(ip), ctypes.byref(il), ctypes.byref(op), ctypes.byref(ol)) == FAILED:
        return None
    if il.value or libc.iconv(cd, None, None, ctypes.byref(op), ctypes.byref(ol)) == FAILED:
        return None
    return outbuf.raw[:64 - ol.value]


def one_unit(cd, data):
    """The one BMP character data decodes to, else 0."""
    out = convert(cd, data)
    if out is None or len(out) != 4:
        return 0
    unit = int.from_bytes(out, "big")
    return unit if 0 < unit <= 0xFFFF else 0


ROWS = 120  # rows 1 to 120 of the Shift-JIS numbering: lead 81 holds rows 1 and 2, FC 119 and 120
CELLS = 94


def sjis_of(row, cell):
    """The Shift-JIS pair of row and cell (both from 1)."""
    li, odd = (row - 1) // 2, (row - 1) % 2
    lead = 0x81 + li if li < 31 else 0xC1 + li
    t = odd * 94 + cell - 1  # 0 to 187
    trail = 0x40 + t if t < 0x3F else 0x41 + t
    return lead, trail


from_cp932 = opener("UTF-32BE", "CP932")
from_eucjp = opener("UTF-32BE", "EUC-JP")
to_cp932 = opener("CP932", "UTF-32BE")
to_eucjp = opener("EUC-JP", "UTF-32BE")

cp932 = [0] * (ROWS * CELLS)
eucjp = [0] * (94 * CELLS)
x0212 = [0] * (94 * CELLS)
for row in range(1, ROWS + 1):
    for cell in range(1, CELLS + 1):
        i = (row - 1) * CELLS + cell - 1
        cp932[i] = one_unit(from_cp932, bytes(sjis_of(row, cell)))
        if row <= 94:
            eucjp[i] = one_unit(from_eucjp, bytes((0xA0 + row, 0xA0 + cell)))
            x0212[i] = one_unit(from_eucjp, bytes((0x8F, 0xA0 + row, 0xA0 + cell)))

# The dozen: codes that both decode, to different characters. A code that only EUC-JP knows
# would be a hole in the CP932 form; there is none.
differ = []
for i in range(94 * CELLS):
    if eucjp[i] and not cp932[i]:
        sys.exit(f"EUC-JP has a character at row {i // 94 + 1} cell {i % 94 + 1} that CP932 lacks")
    if eucjp[i] and cp932[i] != eucjp[i]:
        differ.append(i)
jis_form = list(cp932)
for i in differ:
    jis_form[i] = eucjp[i]

kana = {0xFF61 + b - 0xA1: b for b in range(0xA1, 0xE0)}
for b, u in kana.items():
    if one_unit(from_cp932, bytes((u,))) != b:
        sys.exit(f"CP932 does not decode {u:02X} to U+{b:04X}")

# Unicode to Shift-JIS: what glibc's CP932 encoder gives, for every character that one of the
# two forms decodes to (so no best fit: U+00A5 is not made 5C).
decoded = set(u for u in cp932 + jis_form if u)
to_sjis = {}
for u in sorted(decoded):
    out = convert(to_cp932, u.to_bytes(4, "big"))
    if out is None or len(out) != 2:
        sys.exit(f"CP932 does not encode U+{u:04X} as a pair")
    to_sjis[u] = (out[0] << 8) | out[1]
for u, b in kana.items():
    to_sjis[u] = b
for u, code in to_sjis.items():
    lead, trail = code >> 8, code & 0xFF
    if code > 0xFF:
        li = lead - 0x81 if lead < 0xA0 else lead - 0xC1
        t = trail - 0x40 if trail < 0x7F else trail - 0x41
        i = li * 188 + t
        if u not in (cp932[i], jis_form[i]):
            sys.exit(f"CP932 encodes U+{u:04X} as {code:04X}, which decodes to another character")

# Unicode to JIS (for EUC and JIS): the first place found in rows 1 to 84 (JIS X 0208), then
# row 13 (NEC), then rows 89 to 92 (NEC-selected IBM extensions), for every character either
# form decodes there; the IBM extensions (rows 115 to 119) and user-defined rows have none of
# their own. Then JIS X 0212 for the characters still without a place.
to_jis = {}
order = [r for r in range(1, 85) if r != 13] + [13, 89, 90, 91, 92]
for row in order:
    for cell in range(1, CELLS + 1):
        i = (row - 1) * CELLS + cell - 1
        for u in (cp932[i], jis_form[i]):
            if u and u not in to_jis:
                to_jis[u] = ((0x20 + row) << 8) | (0x20 + cell)
shadowed = []  # JIS X 0212 characters that already have a place in the two-byte plane
for i, u in enumerate(x0212):
    if not u:
        continue
    if u in to_jis:
        shadowed.append(i)
    else:
        to_jis[u] = 0x8000 | ((0x21 + i // 94) << 8) | (0x21 + i % 94)
for u, b in kana.items():
    to_jis[u] = b
# Each IBM extension has a place (its NEC-selected form or another): EUC and JIS can hold it.
for row in range(115, 120):
    for cell in range(1, CELLS + 1):
        u = cp932[(row - 1) * CELLS + cell - 1]
        if u and (u not in to_jis or to_jis[u] & 0x8000):
            sys.exit(f"IBM extension U+{u:04X} has no two-byte place in JIS")
# What iconv -t EUC-JP gives is what the table gives, but for the dozen (both forms to the
# JIS X 0208 place) and the shadowed JIS X 0212 characters.
for u, code in to_jis.items():
    out = convert(to_eucjp, u.to_bytes(4, "big"))
    if out is None or code & 0x8000 == 0 and code > 0xFF and (0x2D00 <= code < 0x2E00 or code >= 0x7500):
        continue  # row 13 and rows 89 to 92: EUC-JP has none
    mine = bytes((0x8E, code)) if code < 0x100 else (
        bytes((0x8F, (code >> 8) & 0x7F | 0x80, code & 0xFF | 0x80)) if code & 0x8000 else
        bytes(((code >> 8) | 0x80, code & 0xFF | 0x80)))
    if out != mine and u not in (cp932[i] for i in differ) and u not in (eucjp[i] for i in differ) \
            and u not in (x0212[i] for i in shadowed):
        sys.exit(f"EUC-JP encodes U+{u:04X} as {out.hex()}, the table as {mine.hex()}")

# Unicode in pages of 256: kUnicodePage gives each high byte's block (0 = no character).
pages = sorted(set(u >> 8 for u in list(to_sjis) + list(to_jis)))
page_of = {p: n + 1 for n, p in enumerate(pages)}


def hex_lines(values, per_line, label):
    lines = []
    for k in range(0, len(values), per_line):
        body = " ".join(f"0x{v:04X}," for v in values[k:k + per_line])
        lines.append(f"    {body} // {label(k)}")
    return "\n".join(lines)


def block(table):
    flat = [0] * ((len(pages) + 1) * 256)
    for u, code in table.items():
        flat[page_of[u >> 8] * 256 + (u & 0xFF)] = code
    return flat


def rc(i):
    return f"row {i // 94 + 1}"


def jis_of(i):
    return f"{0x21 + i // 94:02X}{0x21 + i % 94:02X}"


out = []
w = out.append
w("#pragma once")
w("")
w("// Generated by scripts/make_unicode_table.py from glibc's CP932 and EUC-JP converters; do not")
w("// edit. Remake it with")
w("//   python3 scripts/make_unicode_table.py > engine/unicode_table.h")
w("// Read it through engine/unicode_map.h.")
w("//")
w("// Decoding. kLegacyToUnicode[form][(row - 1) * 94 + cell - 1] is the BMP character of a")
w("// two-byte code, 0 where there is none. Rows and cells count from 1 in the Shift-JIS")
w("// numbering: lead 81 holds rows 1 and 2 (trails 40-9E, 9F-FC), FC rows 119 and 120; rows 1")
w("// to 94 are also the JIS and EUC rows (EUC A1A1 = row 1 cell 1). Rows 1-84 JIS X 0208, row 13")
w("// NEC, rows 89-92 the NEC-selected IBM extensions (ED/EE), rows 95-114 the user-defined area")
w("// (F040-F9FC = U+E000-U+E757), rows 115-119 the IBM extensions (FA40-FC4B). Form 0 is")
w("// CP932's, form 1 the JIS/EUC-JP one; they differ only at these codes:")
w("//   JIS   Shift-JIS  CP932   EUC-JP")
for i in differ:
    lead, trail = sjis_of(i // 94 + 1, i % 94 + 1)
    w(f"//   {jis_of(i)}  {lead:02X}{trail:02X}       U+{cp932[i]:04X}  U+{jis_form[i]:04X}")
w("// Half-width katakana A1-DF (EUC 8E xx, JIS SO/SI and ESC ( I) are U+FF61-U+FF9F, by")
w("// arithmetic. kJisX0212ToUnicode[(row - 1) * 94 + cell - 1] is JIS X 0212 (EUC 8F A1A1-FEFE),")
w("// the same in both forms.")
w("//")
w("// Encoding. kUnicodePage[u >> 8] is the block of u's page (0: no character there);")
w("// kUnicodeToSjis[block * 256 + (u & 0xFF)] and kUnicodeToJis[...] are the code, 0 for none.")
w("// Both take either form of each code above. Shift-JIS: as CP932 writes it (IBM extensions as")
w("// FA40-FC4B, the user-defined area from U+E000), a value below 0x100 is a one-byte code (the")
w("// half-width katakana). JIS: 0x2121-0x7E7E a two-byte JIS code (JIS X 0208, then NEC row 13,")
w("// then the NEC-selected form of an IBM extension), 0x8000 plus a JIS code a JIS X 0212 code")
w("// (EUC 8F), 0xA1-0xDF a half-width katakana; the user-defined area has none. Only characters")
w(f"// that a code decodes to are here (no best fit). {len(shadowed)} JIS X 0212 characters already")
w("// have a two-byte place, which they are given, so they do not come back to 8F:")
shadow_text = " ".join(f"{jis_of(i)}=U+{x0212[i]:04X}" for i in shadowed)
line = "//  "
for item in shadow_text.split():
    if len(line) + len(item) + 1 > 100:
        w(line)
        line = "//  "
    line += " " + item
w(line)
w("")
w("#include <cstdint>")
w("")
w(f"constexpr int kLegacyRows = {ROWS};")
w(f"constexpr int kUnicodePageBlocks = {len(pages) + 1};")
w("")
w(f"constexpr uint16_t kLegacyToUnicode[2][{ROWS} * 94] = {{")
for form in (cp932, jis_form):
    w("    {")
    w(hex_lines(form, 8, lambda k: f"row {k // 94 + 1} cell {k % 94 + 1}").replace("\n    ", "\n        ").replace("    0x", "        0x", 1))
    w("    },")
w("};")
w("")
w("constexpr uint16_t kJisX0212ToUnicode[94 * 94] = {")
w(hex_lines(x0212, 8, lambda k: f"row {k // 94 + 1} cell {k % 94 + 1}"))
w("};")
w("")
w("constexpr uint8_t kUnicodePage[256] = {")
page_row = [page_of.get(p, 0) for p in range(256)]
for k in range(0, 256, 16):
    w("    " + " ".join(f"{v}," for v in page_row[k:k + 16]) + f" // U+{k:02X}00")
w("};")
w("")
for name, table in (("kUnicodeToSjis", to_sjis), ("kUnicodeToJis", to_jis)):
    flat = block(table)
    w(f"constexpr uint16_t {name}[kUnicodePageBlocks * 256] = {{")
    w(hex_lines(flat, 8, lambda k: "none" if k < 256 else f"U+{pages[k // 256 - 1]:02X}{k % 256:02X}"))
    w("};")
    w("")
sys.stdout.write("\n".join(out).rstrip("\n") + "\n")
