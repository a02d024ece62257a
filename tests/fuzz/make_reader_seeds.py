#!/usr/bin/env python3
"""Writes the seed corpora of the readers' fuzz targets (spool_fuzz, mime_fuzz,
macros_fuzz, rtf_fuzz, help_fuzz) into tests/data/fuzz/<name>, each input
written from the published layout of its file by Python itself (struct,
zlib, the email package), not by the code under test. Run from the
repository root with the compiled test help file:
    tests/fuzz/make_reader_seeds.py build/testdata/help/VLHELP01.CHM
The seeds are committed; this runs again only when a target's input layout
changes."""
import binascii
import os
import struct
import sys
import zlib
from email.message import EmailMessage
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

DATA = "tests/data"


def put(target, name, data):
    folder = os.path.join(DATA, "fuzz", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def png(width, height, rgb):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def wmf():
    # header (9 words), a rectangle record, the end record
    records = struct.pack("<IHhhhh", 7, 0x041B, 10, 50, 5, 5) + struct.pack("<IH", 3, 0)
    size = (18 + len(records)) // 2
    return struct.pack("<HHHIHIH", 1, 9, 0x300, size, 0, 7, 0) + records


def emf():
    rect = struct.pack("<II4i", 43, 24, 10, 10, 200, 120)
    eof = struct.pack("<II3I", 14, 20, 0, 16, 20)
    body = rect + eof
    header = struct.pack("<II4i4iIIIIHHIIIiiii", 1, 88, 0, 0, 300, 200, 0, 0, 7938, 5292,
                         0x464D4520, 0x10000, 88 + len(body), 3, 1, 0, 0, 0, 0, 1024, 768, 271, 203)
    return header + body


def rtf_picture(kind, data, goal="\\picwgoal600\\pichgoal300"):
    return "{\\pict\\" + kind + goal + " " + binascii.hexlify(data).decode() + "}"


def spool(sections, signature=b"ZADERIZE2.0"):
    out = bytearray(signature)
    for i, (kind, data) in enumerate(sections):
        nxt = 0 if i == len(sections) - 1 else len(out) + 5 + len(data)
        out += struct.pack("<iB", nxt, kind) + data
    return bytes(out)


def spool_seeds():
    body = ("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0\\fs24 Estimado "
            "{\\b cliente}, {\\cf1 su factura} " + rtf_picture("pngblip", png(3, 2, (0, 0, 255))) + " y " +
            rtf_picture("wmetafile8", wmf()) + "\\par}").encode("cp1252")
    page = ("{\\rtf1 P\\'e1gina {\\field{\\*\\fldinst HYPERLINK \"http://x.es\"}{\\fldrslt enlace}}"
            "\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row\\par}").encode("cp1252")
    put("spool", "rtf_body_pages_attachment", b"\0" + spool(
        [(6, body), (2, page), (7, b"Factura.PDF\0"), (5, b"datos.bin\0" + bytes(range(40)))]))
    put("spool", "html_page_print_pages", b"\0" + spool(
        [(1, b"<html><body><p>Hola</p></body></html>"), (7, b"Informe.PDF\0"), (3, emf()), (4, emf())]))
    put("spool", "plain_text_html_attachment_encrypted", b"\1" + spool(
        [(0, b"Texto plano\r\n  con l\xedneas\r\n" * 3), (5, b"pagina.html\0<p>x</p>")]))
    put("spool", "old_signature_chain_backwards", b"\0" + spool([(6, b"{\\rtf1 x}"), (5, b"a\0b")],
                                                                b"KORVOSPL1.0")[:-3] + struct.pack("<i", 4))
    many = [(2 if i % 2 else 9, b"{\\rtf1 p%d\\par}" % i) for i in range(60)] + [(5, b"x.txt\0x")]
    put("spool", "many_sections", b"\0" + spool(many))


def mime_seeds():
    m = EmailMessage()
    m["From"] = "Otra oficina <otra@korvo.test>"
    m["Subject"] = "@@@VELMORA Copia 01"
    m.set_content("Copia de seguridad")
    m.add_alternative("<p>Copia <b>de</b> seguridad</p>", subtype="html")
    m.add_attachment(b"PK\3\4 set", maintype="application", subtype="octet-stream", filename="copia 01.zip")
    m.add_attachment(b"x", maintype="application", subtype="octet-stream", filename="../../etc/passwd")
    m.add_attachment(b"y", maintype="application", subtype="octet-stream", filename="copia 01.zip")
    put("mime", "backup_set_with_names", bytes(m))
    n = MIMEMultipart()
    n["Subject"] = "=?utf-8?q?Caf=C3=A9_n=C3=B3mina?="
    n.attach(MIMEText("se\xf1or", "plain", "iso-8859-1"))
    inner = MIMEMultipart("alternative")
    inner.attach(MIMEText("uno", "plain"))
    inner.attach(MIMEText("<i>uno</i>", "html", "utf-8"))
    n.attach(inner)
    a = MIMEApplication(b"\0\1\2")
    a.add_header("Content-Disposition", "attachment", filename=("utf-8", "", "n\xf3mina 2026.pdf"))
    n.attach(a)
    put("mime", "nested_encoded_names", n.as_bytes())
    put("mime", "headers_only", b"Subject: solo\r\nFrom: a@b\r\n\r\n")
    put("mime", "garbage_header", b"\x01\x02\x03 \xff\xfe\0 zz")


def macro(events):
    return b"".join(struct.pack("<5I", m, l, h, t, 0) for m, l, h, t in events)


def macros_seeds():
    keys = [(0x100, 0x1E41, 0x1E, 0), (0x101, 0x1E41, 0x1E, 30), (0x100, 0x2A10, 0x2A, 60), (0x100, 0x3042, 0x30, 90),
            (0x101, 0x2A10, 0x2A, 120), (0x100, 0x28DE, 0x28, 150), (0x100, 0x184F, 0x18, 180),
            (0x100, 0x1C0D, 0x1C, 210), (0x104, 0x3812, 0x38, 240), (0x105, 0x3812, 0x38, 270)]
    put("macros", "keys_accents_alt", macro(keys))
    mouse = [(0x200, 10, 20, 0), (0x200, 11, 21, 5), (0x200, 500, 300, 900), (0x201, 0, 0, 950), (0x202, 0, 0, 990),
             (0x20A, 0, 120, 1000), (0x204, 0, 0, 1100), (0x205, 0, 0, 1120), (0x100, 0x4513, 0x45, 1200)]
    put("macros", "mouse_wheel_pause", macro(mouse))
    put("macros", "partial_last_record", macro(keys[:3]) + b"\1\2\3")
    put("macros", "empty", b"")


def rtf_seeds():
    for name in ("carta.rtf", "carta_mano.rtf", "membrete.rtf"):
        with open(os.path.join(DATA, "richtext", name), "rb") as f:
            text = f.read()
        put("rtf", "editor_" + name, b"\1" + text)
        put("rtf", "mail_" + name, b"\0" + text)
    pictures = ("{\\rtf1\\ansi " + rtf_picture("pngblip", png(4, 4, (255, 0, 0))) + " " +
                rtf_picture("wmetafile8", wmf(), "\\picw2000\\pich1000\\picscalex50\\picscaley200") + " " +
                rtf_picture("emfblip", emf()) + "{\\*\\shppict" + rtf_picture("jpegblip", b"\xff\xd8\xff\xd9") +
                "}{\\nonshppict" + rtf_picture("wmetafile8", b"xx") + "}{\\pict\\pngblip\\bin5 \x89PNG\r}\\par}")
    put("rtf", "mail_pictures", b"\0" + pictures.encode("latin-1"))
    put("rtf", "editor_pictures", b"\1" + pictures.encode("latin-1"))
    table = ("{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue255;}\\uc1"
             "\\trowd\\clbrdrt\\brdrs\\cellx1500\\cellx3000\\intbl {\\b uno}\\cell \\u8364?dos\\cell\\row"
             "\\pard {\\field{\\*\\fldinst MERGEFIELD NOMBRE}{\\fldrslt \\'abNOMBRE\\'bb}}"
             "{\\field{\\*\\fldinst FORMCHECKBOX }{\\fldrslt }}\\par\\page\\sect}")
    put("rtf", "editor_table_fields", b"\1" + table.encode("latin-1"))
    put("rtf", "mail_table_fields", b"\0" + table.encode("latin-1"))


def help_seeds(chm):
    with open(chm, "rb") as f:
        put("help", "compiled_help_file", b"\0" + f.read())
    help_dir = os.path.join(DATA, "help")
    strings = b"\0idh_23320.htm#idh_23321\0idh_23320.htm#idh_23322\0idh_00010.htm\0"
    put("help", "string_table", b"\1" + strings)
    for mode, name in ((2, "idh_23320.htm"), (3, "zoom_index.js"), (4, "zoom_pageinfo.js"), (5, "toc.hhc")):
        with open(os.path.join(help_dir, name), "rb") as f:
            put("help", name.replace(".", "_"), bytes([mode]) + f.read())


if __name__ == "__main__":
    spool_seeds()
    mime_seeds()
    macros_seeds()
    rtf_seeds()
    help_seeds(sys.argv[1])
