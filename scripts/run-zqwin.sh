#!/usr/bin/env bash
# Installs what is missing, builds and starts the framework program with its
# login and main window. An empty data root first gets a sample payroll
# company 01 and the tables the root's companies share (users X, A, B, C:
# the supervisor X's password is "admin").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
bdir=${ZQ_BUILD_DIR:-$root/build}

# Drive letters are folders: C:\KORVO\ is $drives/C/KORVO.
drives=${ZQ_DRIVES:-${XDG_DATA_HOME:-$HOME/.local/share}/korvo/drives}
rootdir="$drives/C/KORVO"
data="$rootdir/DATOS"
if ! find "$data" -maxdepth 1 -iname 'VLINI[0-9][0-9]*.DBF' 2>/dev/null | grep -q .; then
  mkdir -p "$data"
  "$bdir/bin/mkvldata" "$data" 01 >/dev/null
  echo "run-zqwin.sh: a sample company 01 was written to $data (C:\\KORVO\\DATOS\\)."
fi
if ! find "$rootdir" -maxdepth 1 -iname 'VELMORA.DBF' 2>/dev/null | grep -q .; then
  /usr/bin/python3 "$root/tests/data/commondata/make_common.py" "$rootdir" '--folder=\KORVO\DATOS\' 01
  echo "run-zqwin.sh: the sample's common tables (users X, A, B, C; X's password is \"admin\")" \
       "were written to $rootdir (C:\\KORVO\\)."
fi
exec "$bdir/bin/zqwin" "$@"
