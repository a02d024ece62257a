#!/usr/bin/env bash
# The texts check fails, naming file and line, on a number the code asks for
# that a catalogue lacks (through each way the code asks), on a number given
# two uses, twice or in one catalogue only; it passes a sound tree and the
# project's own.
set -u
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-texts.py"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/xbase" "$tree/resources/texts"
fail=0
catalogues() {  # catalogues SPANISH-LINES CATALAN-LINES (NUMBER<TAB>text, one a line)
  printf '# es\n%b' "$1" > "$tree/resources/texts/TRVLNG01.txt"
  printf '# ca\n%b' "$2" > "$tree/resources/texts/TRVLNG02.txt"
}
expect() {  # expect STATUS TEXT CODE...
  local want=$1 text=$2; shift 2
  printf '%s\n' "$@" > "$tree/xbase/Planted.cpp"
  out=$(/usr/bin/python3 "$check" "$tree" 2>&1); rc=$?
  if [ "$rc" -ne "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAILED: expected status $want and \"$text\" for:"; printf '  %s\n' "$@"; echo "got $rc: $out"; fail=1
  fi
}
catalogues '100\tOK|Aceptar\n170\tAtención\n1131\tSe imprimirá la pantalla\n' \
           '100\tOK|Acceptar\n170\tAtenció\n1131\tS'"'"'imprimirà la pantalla\n'
# each way of asking, with a number missing from both catalogues
expect 1 'xbase/Planted.cpp:1: text 45011 is missing from TRVLNG01.txt (Spanish)' \
  'const std::string t = DllText(lib, 45011);'
expect 1 'xbase/Planted.cpp:2: text 320 is missing from TRVLNG02.txt (Catalan)' \
  'void f() {' '  ShowMessageByNumber(320, dkError, dbOK, 0, 170);' '}'
expect 1 'xbase/Planted.cpp:2: text 321 is missing' \
  'void f() {' '  ShowMessageByNumber(170, dkError, dbOK, 0, 321);' '}'
expect 1 'xbase/Planted.cpp:3: text 322 is missing' \
  'std::string Txt(int Number) { return ZQ7GLOB->Idioma->Text(Number); }' \
  'std::string Other(int N) { return Txt(N); }' 'void f() { Other(322); }'
expect 1 'xbase/Planted.cpp:2: text 323 is missing' \
  'auto place = [](TControl* c, int Text) { c->Tag = Text; return c; };' 'place(b, 323);'
expect 1 'xbase/Planted.cpp:1: text 324 is missing' 'BotoF1->Tag = 324;'
expect 1 'xbase/Planted.cpp:3: text 325 is missing' \
  'std::string Own(int N) {' '  static const std::map<int, std::string> t = {' '      {325, "Uno"}, {100, "OK"}};' \
  '  return t.at(N);' '}' 'std::string Lookup(int N) { const std::string s = DllText(lib, N); return s.empty() ? Own(N) : s; }'
expect 1 'xbase/Planted.cpp:1: text 326 is missing' \
  'for (int n : {100, 326}) items.push_back(CaptionTextOr(n, ""));'
expect 1 'xbase/Planted.cpp:4: text 327 is missing' \
  'static const struct { int Entry; int Text; }' '// text numbers: 1' 'entries[] = {{1, 100},' '              {2, 327}};'
# a number given to another use: its wording and the catalogue's share no word
expect 1 'xbase/Planted.cpp:1: text 1131 has two uses: "Empresa" here' \
  'Boton->SetCaption(CaptionTextOr(1131, "Empresa"));'
# what passes: every number in both, a shorter wording of the same text, a
# marked number, a record's Text, a number chosen by a parameter
expect 0 '' 'Ok->SetCaption(CaptionTextOr(100, "Aceptar"));' 'ShowMessageByNumber(1131, dkError, dbOK, 0, 170);' \
  'Label->SetCaption(CaptionTextOr(1131, "Se imprimir\xE1 la pantalla tal como estaba"));' \
  'ZQ7US->Tag = 2;  // not a text number: the users table' 'auto v = record.Text(7);' \
  'void g(int State) { SetTextTagAndHint(*Boto, State == 5 ? 100 : 170); }' 'void SetTextTagAndHint(TControl& C, int N) { C.Tag = N; }'
# the catalogues themselves: a number twice, a number in one language only
catalogues '100\tOK|Aceptar\n100\tAceptar\n' '100\tOK|Acceptar\n'
expect 1 'resources/texts/TRVLNG01.txt:3: text 100 is given twice (also line 2)' '// nothing'
catalogues '100\tOK|Aceptar\n101\tCancelar\n' '100\tOK|Acceptar\n'
expect 1 'resources/texts/TRVLNG02.txt: text 101 is in TRVLNG01.txt only' '// nothing'
out=$(/usr/bin/python3 "$check" 2>&1) || { echo "FAILED: the project's tree does not pass:"; echo "$out"; fail=1; }
exit $fail
