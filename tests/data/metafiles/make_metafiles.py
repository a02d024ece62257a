#!/usr/bin/env python3
"""Writes small metafiles record by record from the published formats (the
Windows metafile with its placeable header, and the enhanced metafile), as
users' pictures would hold them:

  RECT.WMF  1000 x 1000 logical units at 1000 units an inch: a red filled
            rectangle over the left half's middle (100,100)-(500,900) and a
            blue one in the right bottom corner (600,600)-(900,900), no pens.
  RECT.EMF  a 200 x 100 pixel frame: a red filled rectangle (10,10)-(90,90)
            and a blue one (110,50)-(190,90), no pens.

Usage: make_metafiles.py OUTDIR
"""
import struct
import sys
import os


def wmf_record(function, *words):
    size = 3 + len(words)
    return struct.pack('<IH', size, function) + b''.join(struct.pack('<h', w) for w in words)


def wmf():
    recs = b''
    recs += wmf_record(0x020B, 0, 0)                 # SetWindowOrg(y, x)
    recs += wmf_record(0x020C, 1000, 1000)           # SetWindowExt(y, x)
    # CreatePenIndirect: style PS_NULL, width (0, 0), colour
    recs += struct.pack('<IHHhhI', 8, 0x02FA, 5, 0, 0, 0)
    recs += wmf_record(0x012D, 0)                    # SelectObject(pen 0)
    # CreateBrushIndirect: BS_SOLID, red COLORREF 0x000000FF, hatch
    recs += struct.pack('<IHHIH', 7, 0x02FC, 0, 0x000000FF, 0)
    recs += wmf_record(0x012D, 1)                    # SelectObject(brush 1)
    recs += wmf_record(0x041B, 900, 500, 100, 100)   # Rectangle(bottom, right, top, left)
    recs += wmf_record(0x01F0, 1)                    # DeleteObject(brush 1)
    recs += struct.pack('<IHHIH', 7, 0x02FC, 0, 0x00FF0000, 0)   # blue brush
    recs += wmf_record(0x012D, 1)
    recs += wmf_record(0x041B, 900, 900, 600, 600)
    recs += wmf_record(0x0000)                       # EOF
    objects = 2
    max_record = max(3 + 5, 8)
    words = 9 + len(recs) // 2
    header = struct.pack('<HHHIHIH', 1, 9, 0x0300, words, objects, max_record, 0)
    left, top, right, bottom, inch = 0, 0, 1000, 1000, 1000
    placeable = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, left, top, right, bottom, inch, 0)
    checksum = 0
    for i in range(0, 20, 2):
        checksum ^= struct.unpack('<H', placeable[i:i + 2])[0]
    placeable += struct.pack('<H', checksum)
    return placeable + header + recs


def emr(kind, payload):
    return struct.pack('<II', kind, 8 + len(payload)) + payload


def emf():
    body = b''
    body += emr(39, struct.pack('<IIII', 1, 0, 0x000000FF, 0))     # CreateBrushIndirect #1, solid red
    body += emr(37, struct.pack('<I', 1))                          # SelectObject(1)
    body += emr(37, struct.pack('<I', 0x80000008))                 # SelectObject(NULL_PEN)
    body += emr(43, struct.pack('<iiii', 10, 10, 90, 90))          # Rectangle
    body += emr(39, struct.pack('<IIII', 2, 0, 0x00FF0000, 0))     # blue brush #2
    body += emr(37, struct.pack('<I', 2))
    body += emr(43, struct.pack('<iiii', 110, 50, 190, 90))
    eof = emr(14, struct.pack('<III', 0, 16, 20))
    # Header: bounds, frame (0.01 mm), signature, version, bytes, records,
    # handles, reserved, description, palette, device (pixels), device (mm).
    device_px = (1024, 768)
    device_mm = (270, 203)
    frame = (0, 0, 200 * device_mm[0] * 100 // device_px[0], 100 * device_mm[1] * 100 // device_px[1])
    fixed = struct.pack('<iiii', 0, 0, 199, 99) + struct.pack('<iiii', *frame)
    fixed += struct.pack('<IIIIHHIIIiiii', 0x464D4520, 0x10000, 0, 0, 3, 0, 0, 0, 0,
                         device_px[0], device_px[1], device_mm[0], device_mm[1])
    header = emr(1, fixed)
    data = header + body + eof
    count = 0
    at = 0
    while at < len(data):
        count += 1
        at += struct.unpack('<I', data[at + 4:at + 8])[0]
    data = bytearray(data)
    struct.pack_into('<II', data, 48, len(data), count)
    return bytes(data)


def main():
    out = sys.argv[1]
    with open(os.path.join(out, 'RECT.WMF'), 'wb') as f:
        f.write(wmf())
    with open(os.path.join(out, 'RECT.EMF'), 'wb') as f:
        f.write(emf())


if __name__ == '__main__':
    main()
