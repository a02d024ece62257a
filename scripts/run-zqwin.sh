#!/usr/bin/env bash
# Installs what is missing, builds, starts the private PDF printer and mail
# servers and starts the framework program with its login and main window.
# An empty data root first gets a sample payroll company 01 and the tables
# the root's companies share (users X, A, B, C: the supervisor X's password
# is "admin").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
bdir=${ZQ_BUILD_DIR:-$root/build}
export ZQ_BUILD_DIR=$bdir
if [ -f "$bdir/build.ninja" ]; then
  # Configured once: the build itself runs CMake again when a CMakeLists.txt
  # changed; only what the program needs is brought up to date.
  cmake --build "$bdir" --target zqwin mkvldata zq_texts
else
  "$root/scripts/build.sh"
fi

# The private printer (a CUPS server of its own with one PDF printer) and
# mail servers (SMTP, IMAP and POP3 on the standard ports' stand-ins): the
# program sees them through the exported settings, the machine's own printers
# and mail are left alone.
eval "$("$root/scripts/servers.sh" start cups)"
eval "$("$root/scripts/servers.sh" start mail)"
echo "run-zqwin.sh: printing goes to the printer ${ZQ_PDF_PRINTER:-ZQ-PDF}; its PDF files land in ${ZQ_PDF_OUT:-?}."
echo "run-zqwin.sh: mail servers on 127.0.0.1 (a mail server given as localhost with the standard ports 25," \
     "587, 465, 143, 993, 110 or 995 reaches them), account ${ZQ_MAIL_USER:-?} with the password in" \
     "${ZQ_SERVER_DIR:-/tmp/zq-servers}/mail/user.pw; sent mail lands in ${ZQ_MAIL_DIR:-?}."

# Drive letters are folders: C:\KORVO\ is $drives/C/KORVO. As the program
# does, a drive G, when there is one, holds the data root G:\KORVO\.
drives=${ZQ_DRIVES:-${XDG_DATA_HOME:-$HOME/.local/share}/korvo/drives}
if [ -d "$drives/G" ] || [ -d "$drives/g" ]; then
  letter=G; [ -d "$drives/G" ] || letter=g
else
  letter=C; mkdir -p "$drives/C"
fi
rootdir="$drives/$letter/KORVO"
data="$rootdir/DATOS"
if ! find "$data" -maxdepth 1 -iname 'VLINI[0-9][0-9]*.DBF' 2>/dev/null | grep -q .; then
  mkdir -p "$data"
  "$bdir/bin/mkvldata" "$data" 01 >/dev/null
  echo "run-zqwin.sh: a sample company 01 was written to $data (${letter}:\\KORVO\\DATOS\\)."
fi
if ! find "$rootdir" -maxdepth 1 -iname 'VELMORA.DBF' 2>/dev/null | grep -q .; then
  /usr/bin/python3 "$root/tests/data/commondata/make_common.py" "$rootdir" '--folder=\KORVO\DATOS\' 01
  echo "run-zqwin.sh: the sample's common tables (users X, A, B, C; X's password is \"admin\")" \
       "were written to $rootdir (${letter}:\\KORVO\\)."
fi
exec "$bdir/bin/zqwin" "$@"
