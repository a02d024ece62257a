#!/usr/bin/env python3
"""Writes the seed corpora of streams_fuzz (tests/data/fuzz/streams) and
formula_fuzz (tests/data/fuzz/formula). The component streams are written
here byte by byte from the binary form's layout ("TPF0", per component its
class and name as short strings, properties as a short-string name and a
tagged value, a 0 ending the properties and another ending the children).
Run from the repository root."""
import os
import struct

OUT = "tests/data/fuzz"


def short(s):
    b = s.encode("cp1252")
    return bytes([len(b)]) + b


def prop(name, value):
    return short(name) + value


def int8(v):
    return b"\x02" + struct.pack("<b", v)


def int32(v):
    return b"\x04" + struct.pack("<i", v)


def int64(v):
    return b"\x13" + struct.pack("<q", v)


def string(s):
    return b"\x06" + short(s)


def lstring(s):
    b = s.encode("cp1252")
    return b"\x0c" + struct.pack("<I", len(b)) + b


def ident(s):
    return b"\x07" + short(s)


def extended(mantissa, exponent):
    return b"\x05" + struct.pack("<QH", mantissa, exponent)


def set_of(*names):
    return b"\x0b" + b"".join(short(n) for n in names) + b"\x00"


def string_list(*items):
    return b"\x01" + b"".join(string(i) for i in items) + b"\x00"


def binary(data):
    return b"\x0a" + struct.pack("<I", len(data)) + data


def component(cls, name, props=(), children=()):
    return short(cls) + short(name) + b"".join(props) + b"\x00" + b"".join(children) + b"\x00"


def stream(root):
    return b"TPF0" + root


BOXES = stream(component("TFuzzBox", "Root", [
    prop("Size", int8(1)), prop("Title", string("ra\xedz")), prop("Flags", set_of("fA", "fC")),
    prop("Mode", ident("mTwo")), prop("Ratio", extended(0xC000000000000000, 0x3FFF)),
    prop("Big", int64(1 << 40)), prop("Lines.Strings", string_list("uno", "dos")),
    prop("Blob", binary(b"\x01\x02\x03"))], [
    component("TFuzzBox", "A", [prop("Size", int32(70000)), prop("Link", ident("B1"))], [
        component("TFuzzBox", "A1", [prop("Title", lstring("largo"))], [
            component("TFuzzBox", "A11", [prop("Link", ident("A"))]),
        ]),
        component("TFuzzBox", "A2", [prop("Size", int8(-3))]),
    ]),
    component("TFuzzBox", "B", [], [component("TFuzzBox", "B1", [prop("Link", ident("A11"))])]),
]))

PANELS = stream(component("TFuzzPanel", "Root", [prop("Width", int8(1))], [
    component("TFuzzPanel", "P", [prop("Width", int8(2))], [
        component("TFuzzPanel", "P1", [prop("Width", int8(3))], [component("TFuzzPanel", "P11")]),
    ]),
    component("TFuzzPanel", "Q", [prop("Width", int8(5))]),
]))

TEXT = b"""object Root: TFuzzBox
  Size = 1
  Title = 'caja'
  Flags = [fA, fB]
  Mode = mOne
  Lines.Strings = (
    'uno'
    'dos')
  object A: TFuzzBox
    Link = B
    object A1: TFuzzBox
      Size = -2
    end
  end
  object B: TFuzzBox
  end
end
"""

FORMULAS = [
    "-X", "-(X + 1) * 2", "2 * -X", "R / 0", "X div 0", "Max(X, -R, 3)", "Iif(B, 'a', S)",
    "Case(X - 5, 'a', 'b', 'c')", "[NOMBRE] + S", "[NUMERO] * X", "not B and (X > 3 or R < 0)",
    "Abs(Abs(Abs(-X)))", "((((X))))", "'it''s'", "X + + 1", "Sqr(R) - Min(1, 2.5)",
    "1.5E-3 * 2", "0x1F mod 7", "S = 'it' xor B",
]


def put(folder, name, data):
    path = os.path.join(OUT, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def main():
    for mode in range(4):
        put("streams", "boxes_%d" % mode, bytes([mode]) + BOXES)
        put("streams", "panels_%d" % mode, bytes([mode]) + PANELS)
    put("streams", "boxes_cut", bytes([1]) + BOXES[: len(BOXES) // 2])
    put("streams", "text_0", bytes([4]) + TEXT)
    put("streams", "text_1", bytes([7]) + TEXT)
    for i, f in enumerate(FORMULAS):
        put("formula", "formula_%02d" % i, f.encode("cp1252"))


if __name__ == "__main__":
    main()
