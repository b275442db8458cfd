#!/usr/bin/env bash
# Installs what is missing, builds the player and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash BuildScripts/install-deps.sh
BUILD_DIR="${ORRERY_BUILD_DIR:-build/release}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORRERY_BUILD_TESTS=OFF -DORRERY_BUILD_BENCHMARKS=ON
cmake --build "$BUILD_DIR" --target OrreryPlayer
exec "$BUILD_DIR/Classes/OrreryPlayer" "$@"
