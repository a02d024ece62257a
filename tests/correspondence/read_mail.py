#!/usr/bin/python3
# An independent reader of a received message (Python's email module):
# prints its MIME tree, charsets, text parts (in ISO-8859-1, line breaks as
# \n and \r) and attachments, one "key=value" a line.
import email
import email.policy
import hashlib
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
    return s.encode("latin-1", "replace")


out = sys.stdout.buffer
out.write(b"tree=" + tree(msg).encode() + b"\n")
for h in ("subject", "from", "to", "x-mailer", "organization"):
    out.write(h.encode() + b"=" + text(str(msg[h])) + b"\n")
for part in msg.walk():
    if part.is_multipart():
        continue
    ctype = part.get_content_type()
    if part.get_content_maintype() == "text" and part.get_filename() is None:
        key = b"html" if ctype == "text/html" else b"plain"
        out.write(key + b"charset=" + str(part.get_content_charset()).encode() + b"\n")
        out.write(key + b"=" + text(part.get_content()) + b"\n")
    else:
        data = part.get_payload(decode=True) or b""
        out.write(b"file=" + text("|".join(str(x) for x in (
            part.get_filename(), part.get("content-id"), part.get_content_disposition(), ctype,
            hashlib.md5(data).hexdigest()))) + b"\n")
