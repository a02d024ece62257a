#!/usr/bin/env python3
"""Writes the seed corpus of cb_fuzz into tests/data/fuzz/cb from the small
fixtures in tests/data, plus hand-damaged variants. Run from the repository
root; the seeds are committed, so this only runs again when the input layout
of the target changes."""
import os
import struct

DATA = "tests/data"
OUT = os.path.join(DATA, "fuzz", "cb")


def load(rel):
    with open(os.path.join(DATA, rel), "rb") as f:
        return f.read()


def chunks(*files):
    return b"".join(struct.pack("<I", len(f)) + f for f in files)


def put(name, kind, body):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(bytes([kind]) + body)


def patch(b, at, data):
    b = bytearray(b)
    b[at:at + len(data)] = data
    return bytes(b)


def main():
    os.makedirs(OUT, exist_ok=True)
    mit = "xbase-mit/"
    fox = mit + "foxprodb/"
    cbw = "codebase-written/"

    # Tables alone.
    for name in ["dbase_02.dbf", "dbase_03.dbf", "dbase_31.dbf", "dbase_32.dbf", "cp1251.dbf",
                 "mazovia.dbf", "polygon.dbf", "dbase_8c.dbf"]:
        put("dbf_" + name.replace(".dbf", ""), 0, load(mit + name))
    put("dbf_cb_coll", 0, load(cbw + "CB_COLL.DBF"))

    # Tables with memos.
    small_dbf, small_fpt = load(cbw + "CB_SMALL.DBF"), load(cbw + "CB_SMALL.FPT")
    put("fpt_cb_small", 1, chunks(small_dbf, small_fpt))
    put("fpt_calls", 1, chunks(load(fox + "calls.dbf"), load(fox + "calls.FPT")))
    put("fpt_contacts", 1, chunks(load(fox + "contacts.dbf"), load(fox + "contacts.FPT")))
    put("dbt_8b", 2, chunks(load(mit + "dbase_8b.dbf"), load(mit + "dbase_8b.dbt")))
    put("dbt_83", 2, chunks(load(mit + "dbase_83.dbf"), load(mit + "dbase_83.dbt")))

    # Tables with their production indexes.
    put("cdx_cb_small", 3, chunks(small_dbf, load(cbw + "CB_SMALL.CDX"), small_fpt))
    put("cdx_cb_coll", 3, chunks(load(cbw + "CB_COLL.DBF"), load(cbw + "CB_COLL.CDX")))
    for t in ["calls", "contacts"]:
        put("cdx_" + t, 3, chunks(load(fox + t + ".dbf"), load(fox + t + ".CDX"), load(fox + t + ".FPT")))
    for t in ["setup", "types"]:
        put("cdx_" + t, 3, chunks(load(fox + t + ".dbf"), load(fox + t + ".CDX")))

    # NTX.
    ntx = load(cbw + "CL_CODI.NTX")
    put("ntx_cl_codi", 4, ntx)

    # Expressions over the fixed table.
    for i, e in enumerate([b"UPPER(NOM)+DTOS(DATA)", b"IIF(ACTIU, STR(IMPORT,10,2), LEFT(NOM,3))",
                           b"SUBSTR(CODI,2,3)+RIGHT(NOM,2)", b".NOT. DELETED() .AND. IMPORT > 5",
                           b"STR(IMPORT)+CODI", b"DTOS(DATA)+UPPER(NOTES)", b"((((CODI"]):
        put("expr_%d" % i, 5, e)

    # Hand-damaged: record count far past the file, header length past the end,
    # memo block size zero, CDX root past the end, NTX child pointing at its root.
    put("bad_huge_count", 1, chunks(patch(small_dbf, 4, b"\xff\xff\xff\x7f"), small_fpt))
    put("bad_header_len", 0, patch(small_dbf, 8, b"\xff\xff"))
    put("bad_fpt_block0", 1, chunks(small_dbf, patch(small_fpt, 6, b"\x00\x00")))
    put("bad_fpt_next0", 1, chunks(small_dbf, patch(small_fpt, 0, b"\x00\x00\x00\x00")))
    coll = load(cbw + "CB_COLL.CDX")
    put("bad_cdx_root", 3, chunks(load(cbw + "CB_COLL.DBF"), patch(coll, 0, b"\xff\xff\xff")))
    put("bad_cdx_short", 3, chunks(load(cbw + "CB_COLL.DBF"), coll[:1500]))
    root = struct.unpack_from("<I", ntx, 4)[0]
    item = struct.unpack_from("<H", ntx, root + 2)[0]
    put("bad_ntx_loop", 4, patch(ntx, root + item, struct.pack("<I", root)))
    put("bad_ntx_count", 4, patch(ntx, root, b"\xff\xff"))
    put("bad_dbt_short", 2, chunks(load(mit + "dbase_8b.dbf"), load(mit + "dbase_8b.dbt")[:700]))
    put("empty", 0, b"")


if __name__ == "__main__":
    main()
