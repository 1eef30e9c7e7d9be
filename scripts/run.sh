#!/usr/bin/env bash
# Installs what is missing, builds, creates a demo database in the current
# folder when there is none, and starts the program there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
if [ ! -e licensedb.dll ]; then
  if [ -n "${PERMIT_ADMIN_PASSWORD:-}" ]; then
    printf '%s\n' "$PERMIT_ADMIN_PASSWORD" | "$root/build/permit-office-createdb" --demo --password-file - licensedb.dll
  else
    "$root/build/permit-office-createdb" --demo licensedb.dll
  fi
fi
exec "$root/build/permit-office"
