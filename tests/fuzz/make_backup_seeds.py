#!/usr/bin/env python3
"""Writes the seed corpus of backup_fuzz into tests/data/fuzz/backup: backup
sets written here from the set layout (header lines; one zlib stream of the
files joined in header order; the earlier form's scrambled password prefix;
the sealed form with an Argon2id key and a XChaCha20-Poly1305 secret stream,
through PyNaCl), whole and damaged. Run from the repository root; the seeds
are committed, so this only runs again when the input layout of the target
changes."""
import os
import struct
import zlib

OUT = os.path.join("tests", "data", "fuzz", "backup")

FILES = [("VLLRU.DBF", bytes(range(256)) * 3), ("VLLRU.FPT", b"memo " * 40), ("VLLRU.CDX", b"")]


def header(files, protection=None):
    lines = ["Fecha      17/12/26", "Hora       05-10-00", "Modo       Comprimido MEDIO"]
    if protection:
        lines.append("Seguridad  " + protection)
    lines += ["Serie      2011", "Ficheros"]
    lines += ["%-20s%12d" % (n, len(b)) for n, b in files]
    return ("\r\n".join(lines) + "\r\n").encode("cp1252")


def stream(files, level=6):
    return zlib.compress(b"".join(b for _, b in files), level)


def scrambled(key, password, data):
    """The earlier form: five key bytes, then the length and the password and
    the data, each byte XORed with key[p] ^ (0xA5 + 0x3B * p) at position p
    (0 to 4, from the length byte on)."""
    body = bytes([len(password)]) + password + data
    out = bytearray(key)
    for i, b in enumerate(body):
        p = i % 5
        out.append(b ^ key[p] ^ ((0xA5 + 0x3B * p) & 0xFF))
    return bytes(out)


def sealed(password, files, data, chunk=64):
    from nacl import bindings as b
    from nacl import pwhash
    salt = bytes(range(16))
    ops, mem = 1, 8192
    derived = pwhash.argon2id.kdf(64, password.upper(), salt, opslimit=ops, memlimit=mem)
    key, check = derived[:32], derived[32:]
    state = b.crypto_secretstream_xchacha20poly1305_state()
    head = b.crypto_secretstream_xchacha20poly1305_init_push(state, key)
    bound = b"".join(n.upper().encode("cp1252") + b"\1" + str(len(c)).encode() + b"\1" for n, c in files)
    out = b"ZQ7XIFR\x01" + bytes([2]) + struct.pack("<I", ops) + struct.pack("<Q", mem) + struct.pack("<I", chunk)
    out += salt + check + head
    pieces = [data[i:i + chunk] for i in range(0, len(data), chunk)] or [b""]
    for i, piece in enumerate(pieces):
        last = i == len(pieces) - 1
        tag = (b.crypto_secretstream_xchacha20poly1305_TAG_FINAL if last
               else b.crypto_secretstream_xchacha20poly1305_TAG_MESSAGE)
        out += b.crypto_secretstream_xchacha20poly1305_push(state, piece, bound if i == 0 else None, tag)
    return out


def put(name, flags, cut, head, body):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(bytes([flags, cut]) + struct.pack("<I", len(head)) + head + body)


def flip(b, at):
    b = bytearray(b)
    b[at % len(b)] ^= 0x40
    return bytes(b)


def main():
    os.makedirs(OUT, exist_ok=True)
    data = stream(FILES)
    plain = b"".join(b for _, b in FILES)
    put("designs", 0, 0, header(FILES), data)
    put("designs_stored", 0, 0, header(FILES), stream(FILES, 0))
    put("designs_two_volumes", 4, 100, header(FILES), data)
    put("designs_no_marker", 8, 0, header(FILES), data)
    put("designs_flipped_byte", 0, 0, header(FILES), flip(data, len(data) // 2))
    put("designs_stored_flipped", 0, 0, header(FILES), flip(stream(FILES, 0), 300))
    put("designs_cut", 0, 0, header(FILES), data[:len(data) // 2])
    put("designs_first_size_zero", 0, 0, header([("VLLRU.DBF", b"")] + FILES[1:]), data)
    put("designs_more_names", 0, 0, header(FILES + [("VLLRD.DBF", b"x" * 500)]), data)
    put("designs_trailing", 0, 0, header(FILES), data + b"more")
    put("designs_empty_header", 0, 0, b"", data)
    put("designs_overflow", 0, 0, header(FILES)[:-2] + b"\r\nX.DBF 999999999999999999\r\nY.DBF 999999999999999999\r\n",
        data)
    # Ten thousand names of no bytes over a stream of one: refused, in bounded time.
    many = b"Ficheros\r\n" + b"".join(b"F%05d.JPG 0\r\n" % i for i in range(10000))
    put("images_many_names", 1, 0, many, zlib.compress(b"x"))
    imgs = [("VLFOT$Z001$$A.JPG", b"jpeg"), ("VLFOT$Z001$$A.PNG", b"png!")]
    put("images_same_restoring_name", 1, 0, header(imgs), stream(imgs))
    put("images_folder_name", 1, 0, header([("DATOS", b"abc")]), stream([("DATOS", b"abc")]))
    old = scrambled(b"\x11\x22\x33\x44\x55", b"Clave", data)
    put("designs_old_protected", 2, 0, header(FILES, "Clave"), old)
    put("designs_old_protected_no_password", 0, 0, header(FILES, "Clave"), old)
    seal = sealed(b"clave", FILES, data)
    put("designs_sealed", 2, 0, header(FILES, "Cifrada"), seal)
    put("designs_sealed_two_volumes", 6, 60, header(FILES, "Cifrada"), seal)
    put("designs_sealed_flipped", 2, 0, header(FILES, "Cifrada"), flip(seal, len(seal) - 40))
    put("designs_sealed_cut", 2, 0, header(FILES, "Cifrada"), seal[:-30])
    put("designs_sealed_header_changed", 2, 0, header([("VLLRD.DBF", FILES[0][1])] + FILES[1:], "Cifrada"), seal)
    put("designs_sealed_wrong_password", 2, 0, header(FILES, "Cifrada"), sealed(b"otra", FILES, data))
    put("designs_unknown_protection", 2, 0, header(FILES, "Otra"), data)
    assert len(plain) == sum(len(b) for _, b in FILES)


if __name__ == "__main__":
    main()
