#!/usr/bin/env bash
# Installs what is missing, builds, starts the private database servers and
# starts the transfer program on its company choice. Without switches of your
# own the program moves companies into the private Firebird server; add
# -emysql for the private MariaDB, or give -s/-u/-p for a server of yours.
# When the data root holds no payroll company yet, a sample company of the
# older series is written first, with the tables the root's companies share
# (users, access levels, correspondence groups, a keyboard macro).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
bdir=${ZQ_BUILD_DIR:-$root/build}
export ZQ_BUILD_DIR=$bdir
if [ -f "$bdir/build.ninja" ]; then
  # Configured once: the build itself runs CMake again when a CMakeLists.txt
  # changed; only what the program and its servers need is brought up to date.
  cmake --build "$bdir" --target transvl mkvldata zq_texts zq8udf
else
  "$root/scripts/build.sh"
fi
# prints the export lines that tell the program where the servers listen
server_env=$("$root/scripts/servers.sh" start)
eval "$server_env"

# Drive letters are folders: C:\KORVO\ is $drives/C/KORVO.
drives=${ZQ_DRIVES:-${XDG_DATA_HOME:-$HOME/.local/share}/korvo/drives}
if [ -d "$drives/G" ] || [ -d "$drives/g" ]; then
  letter=G; [ -d "$drives/G" ] || letter=g
else
  letter=C; mkdir -p "$drives/C"
fi
rootdir="$drives/$letter/KORVO"
data="$rootdir/DATOS"
companies=$(find "$drives/$letter" -maxdepth 3 -iname 'VLINI[0-9][0-9]*.DBF' 2>/dev/null || true)
if [ -z "$companies" ]; then
  mkdir -p "$data"
  "$bdir/bin/mkvldata" "$data" 01 >/dev/null
  echo "run.sh: the data root held no payroll company; a sample company 01 of the older series" \
       "was written to $data (${letter}:\\KORVO\\DATOS\\)."
  companies="$data/VLINI01.DBF"
fi
# A root without its users table stops the first company at the users step.
# Only a root holding just the sample company gets the sample's common tables.
if ! find "$rootdir" -maxdepth 1 -iname 'VELMORA.DBF' 2>/dev/null | grep -q . &&
   [ "$companies" = "$data/VLINI01.DBF" ]; then
  /usr/bin/python3 "$root/tests/data/commondata/make_common.py" "$rootdir" '--folder=\KORVO\DATOS\' 01
  echo "run.sh: the data root held no users table; the sample's common tables (users X, A, B, C," \
       "access levels, correspondence groups, a keyboard macro) were written to $rootdir" \
       "(${letter}:\\KORVO\\)."
fi

args=("$@")
own_server=0
for a in "${args[@]}"; do
  case "$a" in -s*|-emysql) own_server=1 ;; esac
done
if [ "$own_server" -eq 0 ]; then
  # The private Firebird server keeps the databases of drive C in its own folder.
  mkdir -p "$ZQ_FB_DIR/C/ZQROW/DATOS/DUP"
  # The password goes in the environment, which only this user can read,
  # never in the arguments, which every user of the machine can.
  args=("-s$ZQ_FB_HOST/$ZQ_FB_PORT" "-u$ZQ_FB_USER" "${args[@]}")
  export ZQ8_SERVER_PASSWORD=$ZQ_FB_PASSWORD
elif printf '%s\n' "${args[@]}" | grep -qx -- '-emysql' && ! printf '%s\n' "${args[@]}" | grep -q -- '^-s'; then
  args=("-s$ZQ_MY_HOST:$ZQ_MY_PORT" "-u$ZQ_MY_USER" "${args[@]}")
  export ZQ8_SERVER_PASSWORD=$ZQ_MY_PASSWORD
fi
exec "$bdir/bin/transvl" "${args[@]}"
