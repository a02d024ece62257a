#!/usr/bin/env python3
"""Counts the pure red, pure blue and cream (255, 255, 225) pixels of a
picture, read with nothing but the standard library: the first PNG inside an
HTML page (data:image/png;base64), or a binary PPM (P6) screen grab.

Usage: count_colours.py FILE   prints "WxH red N blue N cream N"
"""
import base64
import re
import struct
import sys
import zlib


def png_pixels(png):
    w, h, depth, ctype = struct.unpack('>IIBB', png[16:26])
    if depth != 8 or ctype not in (2, 6):
        sys.exit('unexpected PNG: depth %d colour type %d' % (depth, ctype))
    idat, pos = b'', 8
    while pos < len(png):
        n, kind = struct.unpack('>I4s', png[pos:pos + 8])
        if kind == b'IDAT':
            idat += png[pos + 8:pos + 8 + n]
        pos += 12 + n
    raw, bpp = zlib.decompress(idat), {2: 3, 6: 4}[ctype]
    stride, prev, at, px = w * bpp, bytearray(w * bpp), 0, []
    for _ in range(h):
        f, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], (prev[i - bpp] if i >= bpp else 0)
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        px += [bytes(line[x * bpp:x * bpp + 3]) for x in range(w)]
        prev = line
    return w, h, px


def ppm_pixels(data):
    fields, at = [], 2
    while len(fields) < 3:
        m = re.compile(rb'\s*(#[^\n]*\n\s*)*(\d+)').match(data, at)
        fields.append(int(m.group(2)))
        at = m.end()
    w, h, top = fields
    if top != 255:
        sys.exit('unexpected PPM depth %d' % top)
    body = data[at + 1:at + 1 + w * h * 3]
    return w, h, [body[i:i + 3] for i in range(0, len(body), 3)]


def main():
    data = open(sys.argv[1], 'rb').read()
    if data[:2] == b'P6':
        w, h, px = ppm_pixels(data)
    else:
        m = re.search(rb'src="data:image/png;base64,([^"]+)"', data)
        if not m:
            sys.exit('no PNG picture in the page')
        w, h, px = png_pixels(base64.b64decode(m.group(1)))
    print('%dx%d red %d blue %d cream %d' % (w, h, px.count(b'\xff\x00\x00'), px.count(b'\x00\x00\xff'),
                                             px.count(b'\xff\xff\xe1')))


if __name__ == '__main__':
    main()
