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
  libpugixml-dev
  libdbd-xbase-perl python3-dbf fpc
  unrtf pandoc
  qt6-base-dev
  libzint-dev zbar-tools
  xvfb xauth
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# Packages must not start their services on install: the tests start private servers.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
fi
# The system instance's SYSDBA password; our own servers keep their own.
echo "firebird3.0-server shared/firebird/sysdba_password/first_install password masterkey" | $SUDO debconf-set-selections
echo "firebird3.0-server shared/firebird/enabled boolean false" | $SUDO debconf-set-selections || true
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
