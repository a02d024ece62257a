#pragma once
// The company library as the designer session tests write and read it:
// python (dbf, zlib and the library's escaping) writes records from a
// stream, reads a stored record back, and fpc turns a stream into its text.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace designer_session {

inline const char* const kWriter = R"PY(
import dbf, zlib, sys
def esc(b):
    out = bytearray()
    for c in b:
        if c == 26: out += b'\xec\x01'
        elif c == 236: out += b'\xec\x02'
        else: out.append(c)
    return bytes(out)
t = dbf.Table(sys.argv[1], 'NOMBRE C(10); INFORME M', dbf_type='fp', codepage='cp437')
t.open(dbf.READ_WRITE)
for name in sys.argv[3:]:
    t.append((name, esc(zlib.compress(open(sys.argv[2], 'rb').read())).decode('cp437')))
t.close()
)PY";

// Writes the stored memo bytes of record NAME to OUT.raw and its definition
// (unescaped, inflated) to OUT.ifr.
inline const char* const kReader = R"PY(
import dbf, zlib, sys
t = dbf.Table(sys.argv[1], codepage='cp437')
t.open(dbf.READ_ONLY)
for r in t:
    if r.nombre.strip() == sys.argv[2]:
        raw = r.informe.encode("cp437") if isinstance(r.informe, str) else bytes(r.informe)
        out = bytearray()
        i = 0
        while i < len(raw):
            c = raw[i]
            if c == 236:
                if i + 1 >= len(raw): break
                out.append(26 if raw[i + 1] == 1 else 236)
                i += 2
            else:
                out.append(c)
                i += 1
        open(sys.argv[3] + '.raw', 'wb').write(raw)
        open(sys.argv[3] + '.ifr', 'wb').write(zlib.decompress(bytes(out)))
        sys.exit(0)
sys.exit(3)
)PY";

inline const char* const kFpcSource = R"(program b2t;
{$mode objfpc}{$H+}
uses Classes;
var i, o: TMemoryStream;
begin
  i := TMemoryStream.Create; o := TMemoryStream.Create;
  i.LoadFromFile(ParamStr(1));
  ObjectBinaryToText(i, o);
  o.SaveToFile(ParamStr(2));
end.
)";

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace designer_session
