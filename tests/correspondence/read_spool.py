#!/usr/bin/python3
# An independent reader of an outbox spool file, written from its published
# layout: 11 signature bytes, then sections of a little-endian int32 `next`
# (absolute offset of the next header, 0 in the last) and a uint8 kind.
# Prints "signature=...", one "section=KIND|LENGTH|NAME" a line (NAME for the
# kinds 5 and 7, whose LENGTH counts the bytes after the name's zero byte) and
# "ok" when every `next` points at the following header.
import struct
import sys

data = open(sys.argv[1], "rb").read()
print("signature=" + data[:11].decode("latin-1"))
pos, ok = 11, True
while pos < len(data):
    nxt, kind = struct.unpack_from("<iB", data, pos)
    start = pos + 5
    end = nxt if nxt else len(data)
    if nxt and nxt <= start - 1 or end > len(data):
        ok = False
        break
    body = data[start:end]
    name = ""
    if kind in (5, 7):
        name = body[:body.index(b"\0")].decode("latin-1")
        length = len(body) - len(name) - 1
    else:
        length = len(body)
    print("section=%d|%d|%s" % (kind, length, name))
    if not nxt:
        break
    pos = nxt
if ok:
    print("ok")
