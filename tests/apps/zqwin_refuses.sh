#!/bin/sh
# Each line: the arguments, then the text the error output must hold.
zqwin=$1
drives=$(mktemp -d)
trap 'rm -rf "$drives"' EXIT
export ZQ_DRIVES=$drives
fail=0
check() {
  want=$1
  shift
  err=$("$zqwin" "$@" 2>&1 >/dev/null)
  rc=$?
  case "$err" in
    *"$want"*) [ $rc -eq 1 ] || { echo "zqwin $*: exit $rc, not 1"; fail=1; } ;;
    *) echo "zqwin $*: '$err' does not say '$want'"; fail=1 ;;
  esac
}
check "is not there" -dQ -e01
check "unknown unit NOSUCHUNIT" NOSUCHUNIT
check "unknown switch: -z" -z NOSUCHUNIT
check "-e takes a company number of two digits: -e1" -e1 NOSUCHUNIT
check "-d takes a drive letter: -d12" -d12 NOSUCHUNIT
# --help names the dialogs INFORME opens by their units.
case "$("$zqwin" --help)" in
  *"UNIT: DCONFIGU DCONFIG2 SECOPC FPSECCIO MODIGRUP INFOOPS WizCol FLLCAMPS ZQ7LPROI FPROPEAN FPROPIMA FPROPDIB ALINEA MODIREIX)"*) ;;
  *) echo "zqwin --help does not name INFORME's dialog units"; fail=1 ;;
esac
exit $fail
