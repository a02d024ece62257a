#!/usr/bin/env bash
# Installs what the build, the program and the tests need (Debian 12), only what is missing.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libjpeg62-turbo-dev
  fonts-dejavu-core
  firebird3.0-server firebird3.0-utils firebird-dev
  mariadb-server mariadb-client libmariadb-dev
  libpugixml-dev libxlsxwriter-dev libqpdf-dev qpdf libxml2-utils
  libdbd-xbase-perl python3-dbf fpc openssl
  dbf2mysql
  unrtf pandoc
  libhunspell-dev hunspell-es hunspell-ca
  qt6-base-dev
  libzint-dev zbar-tools imagemagick poppler-utils python3-openpyxl file xdg-utils
  libwmf-dev libwmf-bin libemf2svg-dev qt6-svg-dev
  qt6-charts-dev libqt6opengl6-dev
  xvfb xauth xdotool xclip x11-utils openbox
  cups printer-driver-cups-pdf
  libcurl4-openssl-dev libgmime-3.0-dev python3-aiosmtpd dovecot-imapd dovecot-pop3d
  xorriso
  libsodium-dev python3-nacl
  libchm-dev qt6-serialport-dev socat avahi-utils libcups2-dev
  locales clang-tools lld
  qt6-translations-l10n
)
# One query for all of them: one per package took seconds on every start.
# (dpkg-query fails when it knows a package not at all, as on a fresh machine:
# what it printed still counts.)
installed=" $( { dpkg-query -W -f='${Package}:${Status}\n' "${PKGS[@]}" 2>/dev/null || true; } |
              sed -n 's/^\([^:]*\):install ok installed$/\1/p' | tr '\n' ' ') "
missing=()
for p in "${PKGS[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
# Formula tests also run under a Spanish locale (comma as LC_NUMERIC decimal separator).
ensure_es_locale() {
  local sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  locale -a 2>/dev/null | grep -qi '^es_ES\.utf-\?8$' && return 0
  $sudo sed -i 's/^# *\(es_ES.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^es_ES.UTF-8 UTF-8' /etc/locale.gen || echo 'es_ES.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
}
[ ${#missing[@]} -eq 0 ] && { ensure_es_locale; exit 0; }
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# Packages must not start their services on install: the tests start private servers.
# The file is ours only while the install runs: it goes again afterwards, also
# when the install fails, unless it was there before.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
fi
# The system instance's SYSDBA password; our own servers keep their own.
echo "firebird3.0-server shared/firebird/sysdba_password/first_install password masterkey" | $SUDO debconf-set-selections
echo "firebird3.0-server shared/firebird/enabled boolean false" | $SUDO debconf-set-selections || true
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_es_locale
