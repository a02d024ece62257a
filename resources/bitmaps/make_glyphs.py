#!/usr/bin/env python3
"""Draws the program's own tool-bar glyphs BOTO01..BOTO45 (16 x 16 PNG):
a framed tile whose colour and bars tell the entries apart; and the
program's icon MAINICON (32 x 32): a written sheet on the side bar's blue."""
import struct, zlib, colorsys, pathlib

def png(path, pixels, w=16, h=16):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    path.write_bytes(data)

here = pathlib.Path(__file__).parent
for n in range(1, 46):
    r, g, b = (int(c * 255) for c in colorsys.hsv_to_rgb((n * 0.137) % 1.0, 0.6, 0.9))
    rows = []
    for y in range(16):
        row = []
        for x in range(16):
            if x in (1, 14) or y in (1, 14):
                row.append((40, 40, 40, 255))
            elif 1 < x < 14 and 1 < y < 14:
                # n in binary as bars across the tile
                bit = (y - 3) // 2
                on = 0 <= bit < 6 and (y - 3) % 2 == 0 and (n >> bit) & 1 and 3 <= x <= 12
                row.append((255, 255, 255, 255) if on else (r, g, b, 255))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    png(here / f"BOTO{n:02d}.png", rows)

# The program's icon: a white sheet with ruled lines on a blue tile.
blue, navy, white, line = (0x3C, 0x6E, 0xC0, 255), (0x1E, 0x4E, 0x9A, 255), (255, 255, 255, 255), (0x5A, 0x8C, 0xD8, 255)
rows = []
for y in range(32):
    row = []
    for x in range(32):
        corner = (x in (0, 31) and y in (0, 1, 30, 31)) or (y in (0, 31) and x in (0, 1, 30, 31))
        if corner:
            row.append((0, 0, 0, 0))
        elif x in (0, 31) or y in (0, 31):
            row.append(navy)
        elif 8 <= x <= 23 and 5 <= y <= 26:
            ruled = y in (10, 14, 18, 22) and 10 <= x <= 21
            row.append(line if ruled else white)
        else:
            row.append(blue)
    rows.append(row)
png(here / "MAINICON.png", rows, 32, 32)
