#!/usr/bin/env python3
"""Draws the window's banner (784 x 80, 24-bit) and icon (32 x 32, 16 colours) as PNG files,
and the same icon at the desktop theme's sizes.

Run from anywhere; writes resources/banner.png, resources/icon.png and
resources/icons/pitchgrid-<size>.png. Only the standard library is used, so the pictures can be
remade on any machine that has python3.
"""

import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# ---------------------------------------------------------------------------------------------
# PNG writing

def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png_rgb(path, width, height, pixels):
    """pixels: rows of (r, g, b) tuples, top row first."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        for r, g, b in row:
            raw += bytes((r, g, b))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    _write(path, ihdr, b"", raw)


def write_png_palette4(path, width, height, palette, indices, transparent=None):
    """indices: rows of palette indices (0..15), two pixels a byte, high nibble first.
    transparent: the palette index drawn as fully transparent, or None for an opaque picture."""
    raw = bytearray()
    for row in indices:
        raw.append(0)
        for x in range(0, width, 2):
            hi = row[x]
            lo = row[x + 1] if x + 1 < width else 0
            raw.append((hi << 4) | lo)
    ihdr = struct.pack(">IIBBBBB", width, height, 4, 3, 0, 0, 0)
    plte = b"".join(bytes(c) for c in palette)
    # One alpha byte per palette entry up to the transparent one; later entries stay opaque.
    trns = b"" if transparent is None else bytes([255] * transparent + [0])
    _write(path, ihdr, plte, raw, trns)


def _write(path, ihdr, plte, raw, trns=b""):
    data = b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", ihdr)
    if plte:
        data += _chunk(b"PLTE", plte)
    if trns:
        data += _chunk(b"tRNS", trns)
    data += _chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------------------------------------
# A 5 x 7 pixel font for the few characters the banner needs

GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    " ": ["00000"] * 7,
}


def draw_text(canvas, x, y, text, scale, colour):
    for ch in text:
        glyph = GLYPHS[ch]
        for gy, line in enumerate(glyph):
            for gx, bit in enumerate(line):
                if bit == "1":
                    fill(canvas, x + gx * scale, y + gy * scale, scale, scale, colour)
        x += 6 * scale


def fill(canvas, x, y, w, h, colour):
    for yy in range(max(y, 0), min(y + h, len(canvas))):
        row = canvas[yy]
        for xx in range(max(x, 0), min(x + w, len(row))):
            row[xx] = colour


# ---------------------------------------------------------------------------------------------
# The banner: the name on the left, a row of gratings of slowly changing pitch on the right.
# Pure white is the transparent key colour (the bottom-left pixel), so nothing else uses it.

def banner():
    width, height = 784, 80
    key = (255, 255, 255)
    navy = (31, 58, 95)
    slate = (80, 90, 100)
    ink = (24, 24, 24)
    paper = (232, 232, 228)
    canvas = [[key] * width for _ in range(height)]

    draw_text(canvas, 16, 12, "PITCHGRID", 4, navy)
    draw_text(canvas, 18, 52, "LENTICULAR PITCH TEST CHART 9.0", 2, slate)

    # Nine swatches, each a grating whose line pair is a little wider than the one before.
    left, top, size, gap = 424, 10, 36, 4
    for i in range(9):
        x0 = left + i * (size + gap)
        fill(canvas, x0 - 1, top - 1, size + 2, 60 + 2, navy)
        fill(canvas, x0, top, size, 60, paper)
        period = 3 + i * 0.5
        for x in range(size):
            if (x % period) < period / 2:
                fill(canvas, x0 + x, top, 1, 60, ink)
    fill(canvas, 424, 74, 9 * (size + gap) - gap, 2, navy)
    return width, height, canvas


# ---------------------------------------------------------------------------------------------
# The icon: a framed page with gratings, in the 16 colours of the classic palette, on a
# transparent background (silver, which the art itself does not use).

PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, SILVER, GREY, RED, WHITE = 0, 4, 7, 8, 9, 15
BACKGROUND = SILVER


# Sizes of the icon in the desktop's hicolor theme.
THEME_ICON_SIZES = (32, 48, 64, 128, 256)


def icon(size=32):
    """The art is laid out on a 32-unit grid; at other sizes each shape keeps its place on that
    grid, its edges rounded to whole pixels, so every size is the same picture."""
    canvas = [[BACKGROUND] * size for _ in range(size)]

    def edge(unit):
        return (unit * size * 2 + 32) // 64  # unit * size / 32, halves rounded up

    def shape(x, y, w, h, colour):
        fill(canvas, edge(x), edge(y), edge(x + w) - edge(x), edge(y + h) - edge(y), colour)

    shape(3, 2, 26, 28, GREY)      # page shadow
    shape(2, 1, 26, 28, NAVY)      # page edge
    shape(3, 2, 24, 26, WHITE)     # page
    # Three strips of gratings, the pitch growing from the top strip to the bottom one.
    for strip, period in enumerate((2, 3, 4)):
        y0 = 4 + strip * 8
        for x in range(5, 25):
            if (x - 5) % period < period / 2:
                shape(x, y0, 1, 6, BLACK)
    shape(4, 11, 22, 1, RED)       # the strip marker
    shape(4, 19, 22, 1, RED)
    return size, size, canvas


def main():
    out = os.path.join(ROOT, "resources")
    w, h, pixels = banner()
    write_png_rgb(os.path.join(out, "banner.png"), w, h, pixels)
    w, h, indices = icon()
    write_png_palette4(os.path.join(out, "icon.png"), w, h, PALETTE16, indices, transparent=BACKGROUND)
    os.makedirs(os.path.join(out, "icons"), exist_ok=True)
    for size in THEME_ICON_SIZES:
        w, h, indices = icon(size)
        write_png_palette4(os.path.join(out, "icons", f"pitchgrid-{size}.png"), w, h, PALETTE16, indices,
                           transparent=BACKGROUND)


if __name__ == "__main__":
    main()
