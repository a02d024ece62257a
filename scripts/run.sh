#!/usr/bin/env bash
# Installs what is missing, builds, starts the private database servers and starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
bdir=${ZQ_BUILD_DIR:-$root/build}
if [ -x "$root/scripts/servers.sh" ]; then
  # prints the export lines that tell the tests where the servers listen
  server_env=$("$root/scripts/servers.sh" start)
  eval "$server_env"
fi
exec "$bdir/bin/transvl" "$@"
