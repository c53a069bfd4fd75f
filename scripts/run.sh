#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the app.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec ./build/release/zelvo-notes "$@"
