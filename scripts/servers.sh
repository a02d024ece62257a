#!/usr/bin/env bash
# Private database servers for the tests and the run command, on loopback only:
# Firebird 3 on port 24165, MariaDB 10.11 on port 24306, a CUPS print server
# on port 24631 with one PDF printer ("ZQ-PDF", cups-pdf writing into
# $ZQ_SERVER_DIR/cups/pdf) and mail servers (an SMTP server of python3-aiosmtpd
# delivering into a Maildir that Dovecot serves over IMAP and POP3, plain and
# TLS, with a self-signed certificate and one account; ports from ZQ_SMTP_PORT,
# ZQ_SUBMISSION_PORT, ZQ_SMTPS_PORT, ZQ_IMAP_PORT, ZQ_IMAPS_PORT, ZQ_POP3_PORT
# and ZQ_POP3S_PORT), each in its own folder with its own configuration, users
# and passwords.
#   scripts/servers.sh start [firebird|mariadb|cups|mail]   starts what is not running
#                     (both databases unless one is named; CUPS and mail only when
#                     named, so that a program run keeps the machine's own printers
#                     and mail), prints export lines
#   scripts/servers.sh stop [firebird|mariadb|cups|mail]   stops them all, or the one named
#   scripts/servers.sh free-ports   stops those of this folder's servers that hold
#                     the ports given, so that another folder's servers can take them
# A start prints "# started NAME" for each server it started itself.
# The folder is $ZQ_SERVER_DIR (default /tmp/zq-servers); $ZQ_MY_OPTIONS adds
# options to the MariaDB server's command line (a test's own server with SSL
# or another sql_mode); $ZQ_START_WAIT_TENTHS is how long a start waits for a
# server (tenths of a second, default 600). Passwords are made at
# the first start and kept in that folder; they appear only in the export lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${ZQ_SERVER_DIR:-/tmp/zq-servers}
fb_port=${ZQ_FB_PORT:-24165}
my_port=${ZQ_MY_PORT:-24306}
cups_port=${ZQ_CUPS_PORT:-24631}
smtp_port=${ZQ_SMTP_PORT:-24025}
submission_port=${ZQ_SUBMISSION_PORT:-24587}
smtps_port=${ZQ_SMTPS_PORT:-24465}
imap_port=${ZQ_IMAP_PORT:-24143}
imaps_port=${ZQ_IMAPS_PORT:-24993}
pop3_port=${ZQ_POP3_PORT:-24110}
pop3s_port=${ZQ_POP3S_PORT:-24995}
mail_ports="$smtp_port $submission_port $smtps_port $imap_port $imaps_port $pop3_port $pop3s_port"
fb_lib=/usr/lib/x86_64-linux-gnu/firebird/3.0
fbdir=$dir/firebird
mydir=$dir/mariadb
cupsdir=$dir/cups
maildir=$dir/mail
mail_user=zqmail
# cups-pdf reads its settings only from /etc/cups: one file per server port,
# named after the device of our queue (cups-pdf:/zq<port>).
cups_pdf_conf=/etc/cups/cups-pdf-zq$cups_port.conf

log() { echo "servers.sh: $*" >&2; }

# The end of a server's own log, for a start that failed: a test's private
# folder is removed after it, so the reason must be in the message.
log_tail() { [ -f "$1" ] && tail -n 15 "$1" | sed 's/^/  | /' >&2 || true; }

# A loaded machine (CI on two cores running tests in parallel) may take many
# seconds to start a server; the waits end early when the server has died.
start_wait_tenths=${ZQ_START_WAIT_TENTHS:-600}

make_secret() {
  # hex digits only: the secret goes into configuration and SQL texts
  local f=$1
  if [ ! -s "$f" ]; then
    (umask 077; od -An -tx1 -N16 /dev/urandom | tr -d ' \n' > "$f")
  fi
  cat "$f"
}

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# The server may remove its own pid file between the test and the read.
pid_alive() { local pid; pid=$(cat "$1" 2>/dev/null) && [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }

# The server-side function module, copied from the build so that a rebuild
# never rewrites the file a running server has loaded.
install_udf() {
  local src
  for src in "${ZQ_UDF_DIR:-}" "${ZQ_BUILD_DIR:-$root/build}/bin" "$root/build/bin"; do
    if [ -n "$src" ] && [ -f "$src/ZQ8UDF.so" ]; then
      cp -f "$src/ZQ8UDF.so" "$fbdir/udf/.ZQ8UDF.so.new"
      mv -f "$fbdir/udf/.ZQ8UDF.so.new" "$fbdir/udf/ZQ8UDF.so"
      return 0
    fi
  done
  return 0
}

fb_env() { export FIREBIRD="$fbdir/root" FIREBIRD_LOCK="$fbdir/lock" ZQ8UDF_ROOT="$fbdir/data"; }

start_firebird() {
  # database files live under one folder per drive letter: C:\ZQROW\ is data/C/ZQROW
  mkdir -p "$fbdir/root/intl" "$fbdir/lock" "$fbdir/data/C/ZQROW/DATOS/DUP" "$fbdir/udf"
  chmod 700 "$fbdir" "$fbdir/root"
  local pw; pw=$(make_secret "$fbdir/sysdba.pw")
  install_udf
  if pid_alive "$fbdir/firebird.pid" && port_open "$fb_port"; then
    return 0
  fi
  if port_open "$fb_port"; then
    log "port $fb_port is held by a server that is not this folder's Firebird; choose another ZQ_FB_PORT"
    return 1
  fi
  cat > "$fbdir/root/firebird.conf" <<EOF
RemoteServicePort = $fb_port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $fbdir/root/security3.fdb
UdfAccess = Restrict $fb_lib/UDF;$fbdir/udf
ExternalFileAccess = None
ServerMode = Super
WireCrypt = Enabled
EOF
  cp -f "$fb_lib/plugins.conf" "$fbdir/root/plugins.conf"
  cp -f "$fb_lib/firebird.msg" "$fbdir/root/firebird.msg" 2>/dev/null || true
  cp -f "$fb_lib/intl/libfbintl.so" "$fbdir/root/intl/libfbintl.so"
  cp -f "$fb_lib/intl/fbintl.conf" "$fbdir/root/intl/fbintl.conf" 2>/dev/null ||
    cp -f /etc/firebird/3.0/fbintl.conf "$fbdir/root/intl/fbintl.conf"
  fb_env
  if [ ! -f "$fbdir/root/security3.fdb" ]; then
    # embedded: the server is not running yet and the database is its own security database
    isql-fb -q -user SYSDBA >/dev/null <<EOF
create database '$fbdir/root/security3.fdb';
create or alter user SYSDBA password '$pw' using plugin Srp;
commit;
EOF
  fi
  nohup /usr/sbin/firebird >"$fbdir/server.out" 2>&1 &
  echo $! > "$fbdir/firebird.pid"
  local i
  for i in $(seq 1 "$start_wait_tenths"); do
    # the port must be ours: a server that died at once left it to someone else
    pid_alive "$fbdir/firebird.pid" || break
    if port_open "$fb_port" && pid_alive "$fbdir/firebird.pid"; then
      echo "# started firebird"
      return 0
    fi
    sleep 0.1
  done
  log "Firebird did not start; see $fbdir/server.out"
  log_tail "$fbdir/server.out"
  return 1
}

# The folder's zq user, made or given its password again: also on a server
# already running, so that a start that stopped before this step heals.
mariadb_users() {
  mariadb --no-defaults -S "$1" -u root <<EOF
CREATE USER IF NOT EXISTS 'zq'@'127.0.0.1' IDENTIFIED BY '$2';
CREATE USER IF NOT EXISTS 'zq'@'localhost' IDENTIFIED BY '$2';
ALTER USER 'zq'@'127.0.0.1' IDENTIFIED BY '$2';
ALTER USER 'zq'@'localhost' IDENTIFIED BY '$2';
GRANT ALL PRIVILEGES ON *.* TO 'zq'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'zq'@'localhost' WITH GRANT OPTION;
FLUSH PRIVILEGES;
EOF
}

# Root can log in: ping answers as soon as the server listens, even while it
# still refuses root (seen under load), and the users step then failed.
mariadb_root_ready() { mariadb --no-defaults -S "$1" -u root -e 'SELECT 1' >/dev/null 2>&1; }

start_mariadb() {
  mkdir -p "$mydir"
  chmod 700 "$mydir"
  local pw; pw=$(make_secret "$mydir/zq.pw")
  local sock=$mydir/mysqld.sock
  if pid_alive "$mydir/mysqld.pid" && port_open "$my_port"; then
    mariadb_users "$sock" "$pw"
    return
  fi
  if port_open "$my_port"; then
    log "port $my_port is held by a server that is not this folder's MariaDB; choose another ZQ_MY_PORT"
    return 1
  fi
  # A temporary folder of its own: servers of other folders made at the same
  # time in the shared /tmp collided on their temporary tables' names.
  mkdir -p "$mydir/tmp"
  if [ ! -d "$mydir/data/mysql" ]; then
    if ! mariadb-install-db --no-defaults --user=root --datadir="$mydir/data" --tmpdir="$mydir/tmp" \
      --auth-root-authentication-method=socket --skip-test-db >"$mydir/install.log" 2>&1; then
      # half-made system tables would refuse root for good at the next start
      rm -rf "$mydir/data"
      log "MariaDB's system tables could not be made; see $mydir/install.log"
      log_tail "$mydir/install.log"
      return 1
    fi
  fi
  nohup mariadbd --no-defaults --user=root --datadir="$mydir/data" --tmpdir="$mydir/tmp" --socket="$sock" \
    --port="$my_port" --bind-address=127.0.0.1 --pid-file="$mydir/mysqld.pid" \
    --log-error="$mydir/error.log" --skip-log-bin ${ZQ_MY_OPTIONS:-} >/dev/null 2>&1 &
  local server=$! i
  for i in $(seq 1 "$start_wait_tenths"); do
    mariadb_root_ready "$sock" && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  if ! mariadb_root_ready "$sock"; then
    log "MariaDB did not start; see $mydir/error.log"
    log_tail "$mydir/error.log"
    return 1
  fi
  mariadb_users "$sock" "$pw"
  echo "# started mariadb"
}

start_cups() {
  if ! [ -x /usr/sbin/cupsd ] || ! [ -e /usr/lib/cups/backend/cups-pdf ]; then
    log "CUPS or cups-pdf is not installed (scripts/setup.sh installs them)"
    return 1
  fi
  mkdir -p "$cupsdir/conf/ppd" "$cupsdir/spool" "$cupsdir/cache" "$cupsdir/state" "$cupsdir/log" "$cupsdir/pdf" \
    "$cupsdir/pdfspool" "$cupsdir/spool/tmp"
  chmod 755 "$dir" "$cupsdir"
  if pid_alive "$cupsdir/cupsd.pid" && port_open "$cups_port"; then
    return 0
  fi
  if port_open "$cups_port"; then
    log "port $cups_port is held by a server that is not this folder's CUPS; choose another ZQ_CUPS_PORT"
    return 1
  fi
  cat > "$cupsdir/conf/cupsd.conf" <<EOF
Listen 127.0.0.1:$cups_port
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
PreserveJobFiles No
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  cat > "$cupsdir/conf/cups-files.conf" <<EOF
ServerRoot $cupsdir/conf
RequestRoot $cupsdir/spool
CacheDir $cupsdir/cache
StateDir $cupsdir/state
TempDir $cupsdir/spool/tmp
ErrorLog $cupsdir/log/error_log
AccessLog $cupsdir/log/access_log
PageLog $cupsdir/log/page_log
EOF
  cat > "$cups_pdf_conf" <<EOF
Out $cupsdir/pdf
AnonDirName $cupsdir/pdf
Spool $cupsdir/pdfspool
Log $cupsdir/log
Label 0
EOF
  cp -f /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd "$cupsdir/conf/ppd/ZQ-PDF.ppd"
  cat > "$cupsdir/conf/printers.conf" <<EOF
<DefaultPrinter ZQ-PDF>
Info PDF printer of the tests
DeviceURI cups-pdf:/zq$cups_port
State Idle
Accepting Yes
Shared No
# pdftocairo keeps the text of the pages readable in the PDF
Option pdftops-renderer pdftocairo
</DefaultPrinter>
EOF
  nohup /usr/sbin/cupsd -f -c "$cupsdir/conf/cupsd.conf" -s "$cupsdir/conf/cups-files.conf" \
    >"$cupsdir/server.out" 2>&1 &
  echo $! > "$cupsdir/cupsd.pid"
  local i
  for i in $(seq 1 "$start_wait_tenths"); do
    pid_alive "$cupsdir/cupsd.pid" || break
    if port_open "$cups_port" && pid_alive "$cupsdir/cupsd.pid"; then
      echo "# started cups"
      return 0
    fi
    sleep 0.1
  done
  log "CUPS did not start; see $cupsdir/server.out and $cupsdir/log/error_log"
  return 1
}

# The account's Maildir, written by the SMTP server and served by Dovecot.
mail_box() { echo "$maildir/home/$mail_user/Maildir"; }

mail_running() {
  local p
  pid_alive "$maildir/smtp.pid" && pid_alive "$maildir/run/master.pid" || return 1
  for p in $mail_ports; do port_open "$p" || return 1; done
}

start_mail() {
  if ! [ -x /usr/sbin/dovecot ] || ! /usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null; then
    log "Dovecot or python3-aiosmtpd is not installed (scripts/setup.sh installs them)"
    return 1
  fi
  mkdir -p "$maildir/run" "$maildir/state" "$(mail_box)/new" "$(mail_box)/cur" "$(mail_box)/tmp"
  # under root Dovecot's own users must pass through to their files (each
  # file keeps its own mode)
  if [ "$(id -u)" -eq 0 ]; then chmod 711 "$maildir"; else chmod 700 "$maildir"; fi
  local pw; pw=$(make_secret "$maildir/user.pw")
  mail_running && return 0
  local p
  for p in $mail_ports; do
    if port_open "$p"; then
      log "port $p is held by a server that is not this folder's mail servers; choose other ZQ_*_PORT values"
      return 1
    fi
  done
  # the names a client may use for the loopback ("imap." and "pop3." tell
  # the program which protocol a server text means), so that a client
  # verifying the host against ZQ_MAIL_CA_FILE accepts them
  local names="DNS:localhost,DNS:smtp.localhost,DNS:imap.localhost,DNS:pop3.localhost,IP:127.0.0.1"
  if [ ! -s "$maildir/cert.pem" ] || ! grep -qxF "$names" "$maildir/cert.names" 2>/dev/null; then
    echo "$names" > "$maildir/cert.names"
    openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj /CN=localhost \
      -addext "subjectAltName=$names" \
      -keyout "$maildir/key.pem" -out "$maildir/cert.pem" >"$maildir/openssl.log" 2>&1 || {
      log "the certificate could not be made; see $maildir/openssl.log"
      return 1
    }
    chmod 600 "$maildir/key.pem"
  fi
  echo "$mail_user:{PLAIN}$pw" > "$maildir/passwd"
  chmod 600 "$maildir/passwd"
  # Dovecot runs its login and internal processes as the one who starts it,
  # never chrooted, so that no root is needed (under root: its own users).
  local me uid gid as_root=0; me=$(id -un); uid=$(id -u); gid=$(id -g)
  [ "$uid" -ne 0 ] || as_root=1
  local internal=$me login=$me
  # Dovecot serves no mail as root: under root the account is nobody's
  if [ $as_root = 1 ]; then internal=dovecot; login=dovenull; uid=$(id -u nobody); gid=$(id -g nobody); fi
  cat > "$maildir/dovecot.conf" <<EOF
base_dir = $maildir/run
state_dir = $maildir/state
log_path = $maildir/dovecot.log
protocols = imap pop3
listen = 127.0.0.1
default_internal_user = $internal
default_internal_group = $(id -gn "$internal")
default_login_user = $login
first_valid_uid = 0
first_valid_gid = 0
ssl = yes
ssl_cert = <$maildir/cert.pem
ssl_key = <$maildir/key.pem
ssl_min_protocol = TLSv1.2
auth_mechanisms = plain login
# the plain ports are there for the tests of what a client refuses on them
disable_plaintext_auth = no
passdb {
  driver = passwd-file
  args = $maildir/passwd
}
userdb {
  driver = static
  args = uid=$uid gid=$gid home=$maildir/home/%u
}
mail_location = maildir:~/Maildir
service anvil {
  chroot =
}
service imap-login {
  chroot =
  inet_listener imap {
    address = 127.0.0.1
    port = $imap_port
  }
  inet_listener imaps {
    address = 127.0.0.1
    port = $imaps_port
    ssl = yes
  }
}
service pop3-login {
  chroot =
  inet_listener pop3 {
    address = 127.0.0.1
    port = $pop3_port
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = $pop3s_port
    ssl = yes
  }
}
EOF
  if [ $as_root = 1 ]; then
    # Dovecot's own users read the state and the account file; the folder
    # lets them through without listing it
    chown -R "$internal" "$maildir/state" "$maildir/passwd"
    chown -R "$uid:$gid" "$maildir/home"
  fi
  if ! pid_alive "$maildir/run/master.pid"; then
    nohup /usr/sbin/dovecot -F -c "$maildir/dovecot.conf" >"$maildir/dovecot.out" 2>&1 &
    echo $! > "$maildir/dovecot.pid"
  fi
  if ! pid_alive "$maildir/smtp.pid"; then
    (umask 022; exec nohup /usr/bin/python3 "$root/scripts/mail-test-server.py" "$(mail_box)" "$maildir/cert.pem" "$maildir/key.pem" \
      "$mail_user" "$maildir/user.pw" "$smtp_port" "$submission_port" "$smtps_port" >"$maildir/smtp.out" 2>&1) &
    echo $! > "$maildir/smtp.pid"
  fi
  local i
  for i in $(seq 1 "$start_wait_tenths"); do
    pid_alive "$maildir/smtp.pid" && pid_alive "$maildir/dovecot.pid" || break
    if mail_running; then
      echo "# started mail"
      return 0
    fi
    sleep 0.1
  done
  log "the mail servers did not start; see $maildir/dovecot.log, $maildir/dovecot.out and $maildir/smtp.out"
  log_tail "$maildir/dovecot.out"
  log_tail "$maildir/dovecot.log"
  log_tail "$maildir/smtp.out"
  return 1
}

# A loaded machine may take long to stop a server; one that does not stop
# in the start's wait is killed, so that its port is free once this returns
# (removing the pid file of a live server would leave it holding the port).
stop_pid() {
  local pidfile=$1 pid i
  if pid_alive "$pidfile"; then
    pid=$(cat "$pidfile" 2>/dev/null)
    kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 1 "$start_wait_tenths"); do
      pid_alive "$pidfile" || break
      sleep 0.1
    done
    if pid_alive "$pidfile"; then
      log "pid $pid did not stop in time; killed"
      kill -KILL "$pid" 2>/dev/null || true
      for i in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
  fi
  rm -f "$pidfile"
}

stop_firebird() { stop_pid "$fbdir/firebird.pid"; }
# mariadbd writes its own pid file and removes it on exit
stop_mariadb() { stop_pid "$mydir/mysqld.pid"; }
# Dovecot removes its master.pid on exit; a kill before that leaves it.
stop_mail() {
  stop_pid "$maildir/smtp.pid"
  stop_pid "$maildir/dovecot.pid"
  rm -f "$maildir/run/master.pid"
}
stop_cups() {
  stop_pid "$cupsdir/cupsd.pid"
  # the backend's settings file is named after the port only: another
  # folder's server on the same port may own it, so only ours is removed
  if [ -f "$cups_pdf_conf" ] && grep -qxF "Out $cupsdir/pdf" "$cups_pdf_conf"; then
    rm -f "$cups_pdf_conf"
  fi
}

case "${1:-}" in
  start)
    mkdir -p "$dir"
    case "${2:-}" in
      firebird) start_firebird ;;
      mariadb) start_mariadb ;;
      cups) start_cups ;;
      mail) start_mail ;;
      "") start_firebird; start_mariadb ;;
      *) echo "usage: $0 start [firebird|mariadb|cups|mail]" >&2; exit 2 ;;
    esac
    echo "export ZQ_FB_HOST=127.0.0.1"
    echo "export ZQ_FB_PORT=$fb_port"
    echo "export ZQ8_FB_PORT=$fb_port"
    echo "export ZQ_FB_USER=SYSDBA"
    echo "export ZQ_FB_PASSWORD=$(cat "$fbdir/sysdba.pw" 2>/dev/null)"
    echo "export ZQ_FB_DIR=$fbdir/data"
    echo "export ZQ_MY_HOST=127.0.0.1"
    echo "export ZQ_MY_PORT=$my_port"
    echo "export ZQ_MY_USER=zq"
    echo "export ZQ_MY_PASSWORD=$(cat "$mydir/zq.pw" 2>/dev/null)"
    echo "export ZQ_MY_SOCKET=$mydir/mysqld.sock"
    if pid_alive "$cupsdir/cupsd.pid" && port_open "$cups_port"; then
      echo "export CUPS_SERVER=127.0.0.1:$cups_port"
      echo "export ZQ_CUPS_PORT=$cups_port"
      echo "export ZQ_PDF_PRINTER=ZQ-PDF"
      echo "export ZQ_PDF_OUT=$cupsdir/pdf"
    fi
    if mail_running; then
      echo "export ZQ_SMTP_PORT=$smtp_port"
      echo "export ZQ_SUBMISSION_PORT=$submission_port"
      echo "export ZQ_SMTPS_PORT=$smtps_port"
      echo "export ZQ_IMAP_PORT=$imap_port"
      echo "export ZQ_IMAPS_PORT=$imaps_port"
      echo "export ZQ_POP3_PORT=$pop3_port"
      echo "export ZQ_POP3S_PORT=$pop3s_port"
      echo "export ZQ_MAIL_USER=$mail_user"
      echo "export ZQ_MAIL_PASSWORD=$(cat "$maildir/user.pw" 2>/dev/null)"
      echo "export ZQ_MAIL_DIR=$(mail_box)"
      echo "export ZQ_MAIL_CA_FILE=$maildir/cert.pem"
      # the standard ports the program knows, each standing for a test port
      echo "export ZQ_MAIL_PORT_MAP='25=$smtp_port 587=$submission_port 465=$smtps_port 143=$imap_port 993=$imaps_port 110=$pop3_port 995=$pop3s_port'"
    fi
    ;;
  stop)
    case "${2:-}" in
      firebird) stop_firebird ;;
      mariadb) stop_mariadb ;;
      cups) stop_cups ;;
      mail) stop_mail ;;
      "") stop_firebird; stop_mariadb; stop_cups; stop_mail ;;
      *) echo "usage: $0 stop [firebird|mariadb|cups|mail]" >&2; exit 2 ;;
    esac
    ;;
  free-ports)
    # Only a server of this folder that answers on the port is stopped: a
    # port held by anything else is left to the start that needs it, which
    # then refuses it.
    if pid_alive "$fbdir/firebird.pid" && port_open "$fb_port"; then stop_firebird; fi
    if pid_alive "$mydir/mysqld.pid" && port_open "$my_port"; then stop_mariadb; fi
    if pid_alive "$cupsdir/cupsd.pid" && port_open "$cups_port"; then stop_cups; fi
    if mail_running; then stop_mail; fi
    ;;
  *)
    echo "usage: $0 start|stop|free-ports" >&2
    exit 2
    ;;
esac
