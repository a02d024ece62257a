#!/bin/sh
# Turns the text form of each window here into its binary stream with fpc's
# classes unit (ObjectTextToBinary), the independent writer of these
# fixtures: *.txt -> *.DFM.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
cat > "$tmp/txt2bin.pas" <<'PAS'
program txt2bin;
{$mode objfpc}{$H+}
uses Classes;
var i, o: TMemoryStream;
begin
  i := TMemoryStream.Create; o := TMemoryStream.Create;
  i.LoadFromFile(ParamStr(1));
  ObjectTextToBinary(i, o);
  o.SaveToFile(ParamStr(2));
end.
PAS
(cd "$tmp" && fpc -O1 -v0 txt2bin.pas >/dev/null)
for t in *.txt; do "$tmp/txt2bin" "$t" "${t%.txt}.DFM"; done
rm -rf "$tmp"
