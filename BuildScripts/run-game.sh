#!/usr/bin/env bash
# Installs what is missing, builds the player and the data builder, makes the
# Data folder beside the player and runs it (OpenGL ES through Mesa's EGL,
# without a window) for a number of frames.
#
#   bash BuildScripts/run-game.sh            # 300 frames
#   ORRERY_FRAMES=60 bash BuildScripts/run-game.sh
#   bash BuildScripts/run-game.sh -dataRoot /tmp/orrery   # extra player switches
#   bash BuildScripts/run-game.sh -write-frames /tmp/frames   # presented frames as PNG
set -euo pipefail
cd "$(dirname "$0")/.."
bash BuildScripts/install-deps.sh
BUILD_DIR="${ORRERY_BUILD_DIR:-build/release}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORRERY_BUILD_TESTS=OFF -DORRERY_BUILD_BENCHMARKS=ON
cmake --build "$BUILD_DIR" --target OrreryPlayer orrery-databuilder
APP_DIR="$BUILD_DIR/Classes"
"$BUILD_DIR/Tools/DataBuilder/orrery-databuilder" "$APP_DIR/Data"
exec "$BUILD_DIR/Classes/OrreryPlayer" -applicationDir "$APP_DIR" --frames "${ORRERY_FRAMES:-300}" "$@"
