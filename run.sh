#!/usr/bin/env bash
# Installs what is missing, builds the product and runs the server in ./var (in the foreground).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
BUILD_DIR="${BUILD_DIR:-build/release}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVALE_BUILD_TESTS=OFF
cmake --build "$BUILD_DIR" --target norvale-pos-server
mkdir -p var
cd var
exec "../$BUILD_DIR/server/norvale-pos-server"
