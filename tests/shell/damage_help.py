#!/usr/bin/python3
# Damages a compiled help file as a disk or a careless copy would, from the
# published layout of its directory (ITSP header, PMGL listing chunks of
# entries: ENCINT name length, name, ENCINT section, offset, length):
#   damage_help.py IN OUT KIND
#   damage_help.py IN OUT hugetopic NAME   (NAME's page claims 3 GiB, its name kept)
#   damage_help.py IN OUTPREFIX flips FIRST LAST   (OUTPREFIX + SEED + ".CHM" each)
# KIND: hugepage (the entry of /idh_00010.htm renamed /idh_10.htm and given
# a length of 3 GiB, section 1), hugesystem (/#SYSTEM, section 0, the same),
# hugeblock (the LZX reset table's block length and uncompressed length made
# huge), hugechunk (the directory's chunk size made 3.9 GB), flips (for each SEED from FIRST to LAST, some bytes changed at random).
import random
import struct
import sys

data = bytearray(open(sys.argv[1], "rb").read())
kind = sys.argv[3]


def encint(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def readenc(pos):
    value = 0
    while True:
        c = data[pos]
        pos += 1
        value = (value << 7) | (c & 0x7F)
        if not c & 0x80:
            return value, pos


def entries():
    itsp = data.find(b"ITSP")
    chunk = struct.unpack_from("<I", data, itsp + 16)[0]
    pos = data.find(b"PMGL")
    while pos >= 0:
        free = struct.unpack_from("<I", data, pos + 4)[0]
        q, end = pos + 20, pos + chunk - free
        while q < end:
            start = q
            n, q = readenc(q)
            name = bytes(data[q:q + n])
            q += n
            sec, q = readenc(q)
            off, q = readenc(q)
            ln, q = readenc(q)
            yield name, start, q, sec, off, ln
        pos = data.find(b"PMGL", pos + 4)


def rewrite(old, new_name, length):
    for name, start, end, sec, off, ln in entries():
        if name == old:
            entry = encint(len(new_name)) + new_name + encint(sec) + encint(off) + encint(length)
            assert len(entry) <= end - start, "no room"
            entry += b"\0" * (end - start - len(entry))
            data[start:end] = entry
            return
    raise SystemExit("no entry " + old.decode())


if kind == "hugepage":
    rewrite(b"/idh_00010.htm", b"/idh_10.htm", 3 << 30)
elif kind == "hugesystem":
    rewrite(b"/#SYSTEM", b"/#SYS", 3 << 30)
elif kind == "hugeblock":
    for name, start, end, sec, off, ln in entries():
        if name.endswith(b"ResetTable"):
            # section 0 starts where the header's offset 0x58 says; the
            # table's uncompressed length is at 16, its block length at 32
            table = struct.unpack_from("<Q", data, 0x58)[0] + off
            struct.pack_into("<Q", data, table + 16, 0x7FFFFFFFFFFF)
            struct.pack_into("<Q", data, table + 32, 0x7FFFFFFF)
elif kind == "hugetopic":
    # the entry written again with its longer length, the entries after it
    # moved on into the chunk's free space
    target = sys.argv[4].encode()
    chunk = struct.unpack_from("<I", data, data.find(b"ITSP") + 16)[0]
    for name, start, end, sec, off, ln in entries():
        if name == target:
            pmgl = data.rfind(b"PMGL", 0, start)
            free = struct.unpack_from("<I", data, pmgl + 4)[0]
            entry = encint(len(name)) + name + encint(sec) + encint(off) + encint(3 << 30)
            grow = len(entry) - (end - start)
            used_end = pmgl + chunk - free
            assert grow <= free, "no room"
            body = bytes(data[end:used_end])
            data[start:start + len(entry) + len(body)] = entry + body
            struct.pack_into("<I", data, pmgl + 4, free - grow)
            break
    else:
        raise SystemExit("no entry " + sys.argv[4])
elif kind == "hugechunk":
    struct.pack_into("<I", data, struct.unpack_from("<Q", data, 0x48)[0] + 16, 0xE9000000)
elif kind == "flips":
    pristine = bytes(data)
    for seed in range(int(sys.argv[4]), int(sys.argv[5]) + 1):
        rng = random.Random(seed)
        data = bytearray(pristine)
        for _ in range(rng.randint(1, 12)):
            data[rng.randrange(len(data))] = rng.randrange(256)
        open(sys.argv[2] + str(seed) + ".CHM", "wb").write(data)
    sys.exit(0)
else:
    raise SystemExit("unknown kind " + kind)
open(sys.argv[2], "wb").write(data)
