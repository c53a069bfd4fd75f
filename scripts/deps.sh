#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the app and the tests need; skips what is installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-declarative-dev qt6-image-formats-plugins qt6-translations-l10n libgl-dev
  libsqlite3-dev libsqlitecpp-dev sqlite3 nlohmann-json3-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev cmark-gfm
  libjs-highlight.js libicu-dev libdtl-dev qtkeychain-qt6-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  fonts-noto-cjk dbus gnome-keyring libsecret-tools xvfb xauth ripgrep curl
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
