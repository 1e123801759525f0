#!/bin/sh
# Installs what the demo needs, builds it into build/ and runs it from there.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
cd build
exec ./frostlume
