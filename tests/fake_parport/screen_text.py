#!/usr/bin/env python3
"""Reads a text row of the program's screen: compares the 80 cells of a strip, as tests/e2e/lib.sh's
e2e_cell_patterns prints them (one line per cell, its pixels row by row, 1 where the text colour
is), with TEXT drawn in the glyphs of GNU Unifont, the font the program's own is made from.

usage: screen_text.py UNIFONT_HEX FIRST_GLYPH_ROW FIRST_COLUMN TEXT < cell-patterns
       screen_text.py UNIFONT_HEX FIRST_GLYPH_ROW --read < cell-patterns

FIRST_GLYPH_ROW is the glyph row at the strip's top; the strip's height follows from the patterns.
Exits 0 when cells FIRST_COLUMN.. (1-based) show TEXT and every other cell is blank; otherwise
prints one line per cell that differs, with what it seems to show, and exits 1. With --read it
prints the row as the printable ASCII characters its cells show ('?' for a cell that is none).
"""
import sys


def glyphs(path, wanted):
    """Rows (16 ints of 8 bits) of the narrow Unifont glyphs of the characters in `wanted`."""
    found = {}
    codes = {ord(c): c for c in wanted}
    with open(path, encoding="ascii") as hex_file:
        for line in hex_file:
            code, _, bits = line.strip().partition(":")
            char = codes.get(int(code, 16))
            if char is not None and len(bits) == 32:
                found[char] = [int(bits[2 * r:2 * r + 2], 16) for r in range(16)]
    missing = set(wanted) - set(found)
    if missing:
        sys.exit(f"screen_text.py: no 8-pixel glyph for {sorted(missing)} in {path}")
    return found


def pattern(rows, first_row, height):
    return "".join(format(rows[r], "08b") for r in range(first_row, first_row + height))


def read_row(unifont, first_row, cells):
    height = len(cells[0]) // 8
    font = glyphs(unifont, {chr(c) for c in range(0x20, 0x7F)})
    # The blank goes in last, so that an empty cell reads as a blank.
    shown = {pattern(rows, first_row, height): char for char, rows in font.items() if char != " "}
    shown[pattern(font[" "], first_row, height)] = " "
    print("".join(shown.get(cell, "?") for cell in cells))


def main():
    if len(sys.argv) == 4 and sys.argv[3] == "--read":
        cells = [line.strip() for line in sys.stdin if line.strip()]
        if len(cells) != 80:
            sys.exit(f"screen_text.py: expected 80 cells, got {len(cells)}")
        read_row(sys.argv[1], int(sys.argv[2]), cells)
        return
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    unifont, first_row, first_column, text = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    cells = [line.strip() for line in sys.stdin if line.strip()]
    if len(cells) != 80 or len({len(c) for c in cells}) != 1 or len(cells[0]) % 8:
        sys.exit(f"screen_text.py: expected 80 cells of equal size, got {len(cells)}")
    height = len(cells[0]) // 8
    font = glyphs(unifont, set(text) | {" "})
    expected = [" "] * 80
    for i, char in enumerate(text):
        expected[first_column - 1 + i] = char
    shown = {pattern(rows, first_row, height): char for char, rows in font.items()}
    differences = 0
    for column, (cell, char) in enumerate(zip(cells, expected), start=1):
        if cell != pattern(font[char], first_row, height):
            seen = shown.get(cell, "?")
            print(f"column {column}: shows {seen!r}, expected {char!r}")
            differences += 1
    sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
