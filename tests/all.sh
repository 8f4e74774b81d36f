#!/usr/bin/env bash
# Builds and runs every test: the suite with g++ and with clang++.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset gcc
cmake --workflow --preset clang
