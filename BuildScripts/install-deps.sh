#!/usr/bin/env bash
# Installs the Debian packages the build, the player and the tests need.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed at most once per run, and only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache lld pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libxxhash-dev libsparsehash-dev libgc-dev liblz4-dev liblzma-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libpng-dev
  libcurl4-openssl-dev libfontconfig-dev
  # The engine's subsystems: physics, fonts, images, texture compression,
  # mesh optimisation, audio decoding, JSON and the networking kit.
  libbullet-dev libfreetype-dev fonts-dejavu-core libjpeg62-turbo-dev astcenc libastcenc-dev libstb-dev libmeshoptimizer-dev
  libvorbis-dev libogg-dev libsndfile1-dev rapidjson-dev libenet-dev
  # Unicode character classes and case mapping for the managed class library.
  libicu-dev
  # Benchmark baselines only, never linked into the engine.
  libmimalloc-dev libtbb-dev libsimdjson-dev
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
