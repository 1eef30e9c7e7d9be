#!/usr/bin/env bash
# Installs every package the program, its tests and its tools need (Debian 12).
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev libgl1-mesa-dev
  libsqlite3-dev sqlite3 libsodium-dev libxlsxwriter-dev zlib1g-dev
  fonts-noto-cjk qt6-translations-l10n fonts-arphic-uming fonts-hanazono
  poppler-utils python3
  xvfb xauth unzip
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
