#!/usr/bin/env python3
"""Writes resources/corner_stamp.pbm, the 150 x 150 one-bit stamp drawn at the chart's corners.

Rows 15 to 75 hold two line swatches: vertical lines on the left, horizontal lines on the right,
each in lines and gaps of 3, 2 and 1 pixels (coarse to fine), so the printer's sharpness can be
judged by eye. Below them the maker's name in a 5 x 7 bitmap font kept in this script, so the
picture can be remade anywhere without fonts or third-party modules.

Usage: make_corner_stamp.py [output.pbm]   (default: resources/corner_stamp.pbm beside scripts/)
"""

import os
import sys

SIZE = 150
SWATCH_TOP = 15
SWATCH_SIDE = 61  # rows 15 to 75
LEFT_SWATCH_X = 6
RIGHT_SWATCH_X = 83
# (line width, line count): each band starts with a line and is as long as its lines and gaps.
# 3 x 6 + 5 x 4 + 23 = 61, so the 1-pixel band ends with a line on row 75 (or column 66 / 143).
BANDS = ((3, 3), (2, 5), (1, 12))

TEXT_LINES = (  # (text, scale, top row)
    ("PITCHGRID", 2, 86),
    ("PITCH TEST CHART", 1, 108),
    ("LENTICULAR LPI", 1, 120),
    ("V9.0  2026", 1, 132),
)

# 5 x 7 glyphs, one string of five 0/1 characters per row, top row first.
FONT = {
    " ": ["00000"] * 7,
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11111", "00010", "00100", "00010", "00001", "10001", "01110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11100", "10010", "10001", "10001", "10001", "10010", "11100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "10001", "11001", "10101", "10011", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "10001", "01010", "00100", "00100", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
}


def swatch_offsets():
    """Offsets 0..60 across a swatch that are black: 3-pixel lines, then 2, then 1."""
    black = set()
    offset = 0
    for width, count in BANDS:
        for _ in range(count):
            black.update(range(offset, offset + width))
            offset += 2 * width
    assert offset - 1 == SWATCH_SIDE, "the bands must fill the swatch, ending with a line"
    return black


def draw_text(pixels, text, scale, top):
    advance = 6 * scale  # 5 columns and one blank
    width = len(text) * advance - scale
    left = (SIZE - width) // 2
    for i, ch in enumerate(text):
        glyph = FONT[ch]
        for gy, row in enumerate(glyph):
            for gx, bit in enumerate(row):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            pixels[top + gy * scale + dy][left + i * advance + gx * scale + dx] = 1


def make_stamp():
    pixels = [[0] * SIZE for _ in range(SIZE)]  # PBM sense: 1 is black
    black = swatch_offsets()
    for row in range(SWATCH_SIDE):
        for col in range(SWATCH_SIDE):
            if col in black:
                pixels[SWATCH_TOP + row][LEFT_SWATCH_X + col] = 1
            if row in black:
                pixels[SWATCH_TOP + row][RIGHT_SWATCH_X + col] = 1
    for text, scale, top in TEXT_LINES:
        draw_text(pixels, text, scale, top)
    return pixels


def encode_p4(pixels):
    out = bytearray(b"P4\n%d %d\n" % (SIZE, SIZE))
    for row in pixels:
        for start in range(0, SIZE, 8):
            byte = 0
            for bit in range(8):
                x = start + bit
                if x < SIZE and row[x]:
                    byte |= 0x80 >> bit
            out.append(byte)
    return bytes(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "corner_stamp.pbm")
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(encode_p4(make_stamp()))


if __name__ == "__main__":
    main()
