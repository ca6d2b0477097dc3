#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Writes app/map/map_font_glyphs.h, the map's bitmap font: the printable ASCII characters of
# the misc-fixed 6x13 font of X11 ("Public domain font. Share and enjoy.", Debian's
# xfonts-base), read from its PCF file. The map's labels are drawn from this table in
# software, so a map needs no X server and no font library.
#   scripts/make_map_font.py [FONT.pcf.gz] [OUT.h]
import gzip
import os
import struct
import sys

PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_COMPRESSED_METRICS = 0x100
PCF_BYTE_MASK = 1 << 2  # most significant byte first
PCF_BIT_MASK = 1 << 3  # most significant bit first

FIRST, LAST = 0x20, 0x7E


class Table:
    def __init__(self, data, offset):
        self.data = data
        (self.format,) = struct.unpack_from("<I", data, offset)
        self.pos = offset + 4
        self.order = ">" if self.format & PCF_BYTE_MASK else "<"

    def read(self, kind):
        (value,) = struct.unpack_from(self.order + kind, self.data, self.pos)
        self.pos += struct.calcsize(kind)
        return value


def tables_of(data):
    if data[:4] != b"\x01fcp":
        sys.exit("make_map_font: not a PCF file")
    (count,) = struct.unpack_from("<I", data, 4)
    tables = {}
    for i in range(count):
        kind, _format, _size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
        tables[kind] = offset
    return tables


def metrics_of(data, offset):
    table = Table(data, offset)
    metrics = []
    if table.format & PCF_COMPRESSED_METRICS:
        for _ in range(table.read("H")):
            lsb, rsb, width, ascent, descent = (b - 0x80 for b in data[table.pos:table.pos + 5])
            table.pos += 5
            metrics.append((lsb, rsb, width, ascent, descent))
    else:
        for _ in range(table.read("I")):
            values = [table.read("h") for _ in range(6)]
            metrics.append(tuple(values[:5]))
    return metrics


def font_ascent_of(data, tables):
    table = Table(data, tables.get(PCF_BDF_ACCELERATORS, tables[PCF_ACCELERATORS]))
    table.pos += 8  # the flags and padding before the ascent
    return table.read("i"), table.read("i")


def glyph_rows(data, offset, metrics):
    table = Table(data, offset)
    count = table.read("I")
    offsets = [table.read("I") for _ in range(count)]
    pad = 1 << (table.format & 3)
    table.pos += 16  # the four bitmap sizes
    start = table.pos
    msb_bits = table.format & PCF_BIT_MASK
    rows_of = []
    for glyph in range(count):
        lsb, rsb, _width, ascent, descent = metrics[glyph]
        box = rsb - lsb
        stride = ((box + 7) // 8 + pad - 1) // pad * pad
        rows = []
        for row in range(ascent + descent):
            at = start + offsets[glyph] + row * stride
            bits = []
            for x in range(box):
                byte = data[at + x // 8]
                bit = (byte >> (7 - x % 8)) & 1 if msb_bits else (byte >> (x % 8)) & 1
                bits.append(bit)
            rows.append(bits)
        rows_of.append(rows)
    return rows_of


def encoding_of(data, offset):
    table = Table(data, offset)
    min2, max2, min1, max1, _default = (table.read("h") for _ in range(5))
    index = {}
    for byte1 in range(min1, max1 + 1):
        for byte2 in range(min2, max2 + 1):
            glyph = table.read("H")
            if glyph != 0xFFFF:
                index[(byte1 << 8) | byte2] = glyph
    return index


def main():
    font = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts/X11/misc/6x13.pcf.gz"
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "app/map/map_font_glyphs.h")
    opener = gzip.open if font.endswith(".gz") else open
    with opener(font, "rb") as f:
        data = f.read()
    tables = tables_of(data)
    metrics = metrics_of(data, tables[PCF_METRICS])
    ascent, descent = font_ascent_of(data, tables)
    rows_of = glyph_rows(data, tables[PCF_BITMAPS], metrics)
    index = encoding_of(data, tables[PCF_BDF_ENCODINGS])
    cell_width = metrics[index[ord("M")]][2]
    cell_height = ascent + descent
    if cell_width > 8:
        sys.exit("make_map_font: a row of the table holds at most 8 pixels")

    lines = []
    for code in range(FIRST, LAST + 1):
        cell = [[0] * cell_width for _ in range(cell_height)]
        glyph = index.get(code)
        if glyph is not None:
            lsb, _rsb, _width, glyph_ascent, _descent = metrics[glyph]
            for row, bits in enumerate(rows_of[glyph]):
                y = ascent - glyph_ascent + row
                for x, bit in enumerate(bits):
                    if bit and 0 <= y < cell_height and 0 <= lsb + x < cell_width:
                        cell[y][lsb + x] = 1
        values = []
        for bits in cell:
            value = 0
            for x, bit in enumerate(bits):
                value |= bit << (7 - x)
            values.append("0x%02x" % value)
        shown = {" ": "space", "\\": "backslash"}.get(chr(code), chr(code))
        lines.append("    {%s},  // %s" % (", ".join(values), shown))

    with open(out, "w") as f:
        f.write("// SPDX-License-Identifier: MIT\n")
        f.write("// Generated by scripts/make_map_font.py from %s: the misc-fixed\n"
                % os.path.basename(font))
        f.write("// font of X11, public domain (\"Public domain font. Share and enjoy.\").\n")
        f.write("// Do not edit; run the script again.\n")
        f.write("#pragma once\n\n#include <cstdint>\n\nnamespace airplot {\n\n")
        f.write("inline constexpr int map_font_width = %d;\n" % cell_width)
        f.write("inline constexpr int map_font_height = %d;\n" % cell_height)
        f.write("inline constexpr int map_font_ascent = %d;\n" % ascent)
        f.write("inline constexpr char map_font_first = 0x%02x;\n" % FIRST)
        f.write("inline constexpr char map_font_last = 0x%02x;\n\n" % LAST)
        f.write("// One row of bits per pixel row, the leftmost pixel in the highest bit.\n")
        f.write("inline constexpr std::uint8_t map_font_glyphs[%d][%d] = {\n"
                % (LAST - FIRST + 1, cell_height))
        f.write("\n".join(lines) + "\n};\n\n}  // namespace airplot\n")
    print("make_map_font: wrote", out)


if __name__ == "__main__":
    main()
