#!/usr/bin/python3
# An independent reader of a received message (Python's email module):
# prints its MIME tree, charsets, text parts (in Windows-1252, line breaks as
# \n and \r; a character that code page lacks, such as a control character a
# wrong charset made of the euro sign, as "?") and attachments, one
# "key=value" a line; the addresses of From and To as "name|address" joined
# by ";;", the charset a page declares itself and the longest header line.
import email
import email.policy
import hashlib
import re
import sys

with open(sys.argv[1], "rb") as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)


def tree(part):
    t = part.get_content_type()
    if part.is_multipart():
        inner = ",".join(tree(p) for p in part.iter_parts())
        typ = part.get_param("type")
        return t + ("(" + typ + ")" if typ else "") + "[" + inner + "]"
    return t


def text(s):
    s = s.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")
    return s.encode("cp1252", "replace")


out = sys.stdout.buffer
out.write(b"tree=" + tree(msg).encode() + b"\n")
for h in ("subject", "from", "to", "x-mailer", "organization"):
    out.write(h.encode() + b"=" + text(str(msg[h])) + b"\n")
for h in ("from", "to"):
    if msg[h] is not None:
        out.write(h.encode() + b"-addresses=" + text(";;".join(
            a.display_name + "|" + a.addr_spec for a in msg[h].addresses)) + b"\n")
with open(sys.argv[1], "rb") as f:
    head = f.read().replace(b"\r\n", b"\n").split(b"\n\n", 1)[0]
out.write(b"longest-header-line=" + str(max(len(x) for x in head.split(b"\n"))).encode() + b"\n")
for part in msg.walk():
    if part.is_multipart():
        continue
    ctype = part.get_content_type()
    if part.get_content_maintype() == "text" and part.get_filename() is None:
        key = b"html" if ctype == "text/html" else b"plain"
        out.write(key + b"charset=" + str(part.get_content_charset()).encode() + b"\n")
        out.write(key + b"=" + text(part.get_content()) + b"\n")
        meta = re.search(r"<meta[^>]*charset=[\"']?([\w-]+)", part.get_content(), re.I)
        if meta:
            out.write(key + b"meta=" + meta.group(1).lower().encode() + b"\n")
    else:
        data = part.get_payload(decode=True) or b""
        out.write(b"file=" + text("|".join(str(x) for x in (
            part.get_filename(), part.get("content-id"), part.get_content_disposition(), ctype,
            hashlib.md5(data).hexdigest()))) + b"\n")
