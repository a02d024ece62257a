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

    # Written into: tables, indexes and memos as the engine tests damage them.
    edit_dbf, edit_cdx, edit_fpt = load(cbw + "CB_EDIT.DBF"), load(cbw + "CB_EDIT.CDX"), load(cbw + "CB_EDIT.FPT")
    put("edit_cb_edit", 6, chunks(edit_dbf, edit_cdx, edit_fpt))
    put("edit_cb_small", 6, chunks(small_dbf, load(cbw + "CB_SMALL.CDX"), small_fpt))
    hlen, width = struct.unpack_from("<HH", small_dbf, 8)
    count = struct.unpack_from("<I", small_dbf, 4)[0]
    put("bad_count_too_small", 6, chunks(patch(small_dbf, 4, struct.pack("<I", count - 1)),
                                         load(cbw + "CB_SMALL.CDX"), small_fpt))
    put("bad_header_longer_by_a_record", 6,
        chunks(patch(patch(small_dbf, 8, struct.pack("<H", hlen + width)), 4, struct.pack("<I", count - 1)),
               load(cbw + "CB_SMALL.CDX"), small_fpt))
    put("bad_header_inside_descriptors", 6,
        chunks(patch(small_dbf, 8, struct.pack("<H", hlen - 32)), load(cbw + "CB_SMALL.CDX"), small_fpt))
    # TAG1's tree in CB_EDIT.CDX: its root and first two leaves.
    root = struct.unpack_from("<I", edit_cdx, 1024)[0]
    kl = struct.unpack_from("<H", edit_cdx, 1024 + 12)[0]
    page = root
    while not (edit_cdx[page] & 2):
        page = struct.unpack_from(">I", edit_cdx, page + 12 + kl + 4)[0]
    first = page
    second = struct.unpack_from("<I", edit_cdx, first + 8)[0]
    put("bad_cdx_root_to_leaf", 6, chunks(edit_dbf, patch(edit_cdx, 1024, struct.pack("<I", first)), edit_fpt))
    put("bad_cdx_root_flag", 6, chunks(edit_dbf, patch(edit_cdx, root, bytes([edit_cdx[root] & 0xFE])), edit_fpt))
    cut = patch(patch(edit_cdx, first + 8, b"\xff\xff\xff\xff"), second + 4, b"\xff\xff\xff\xff")
    put("bad_cdx_chain_cut", 6, chunks(edit_dbf, cut, edit_fpt))
    sib = patch(patch(edit_cdx, first + 8, struct.pack("<I", root)), second + 4, struct.pack("<I", root))
    put("bad_cdx_sibling_interior", 6, chunks(edit_dbf, sib, edit_fpt))
    # A tag expression this engine cannot evaluate: writes are refused whole.
    at = edit_cdx.find(b"UPPER(")
    if at > 0:
        put("bad_cdx_unknown_function", 6, chunks(edit_dbf, patch(edit_cdx, at, b"XUPPR("), edit_fpt))
    fpt_len = struct.unpack_from(">I", edit_fpt, 512 + 4)[0]
    put("bad_fpt_length_past_end", 6, chunks(edit_dbf, edit_cdx, patch(edit_fpt, 512 + 4, b"\x7f\xff\xff\xff")))


if __name__ == "__main__":
    main()
