#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, test and run.
# Idempotent: packages already present are skipped by apt. Run as root (or with sudo).
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache clang clang-format libclang-rt-14-dev
  # window, input, OpenGL (Mesa's software renderer serves headless runs)
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libgles-dev
  # UI, images
  libimgui-dev libstb-dev libjpeg-dev zlib1g-dev libdeflate-dev fonts-dejavu-core libfontconfig-dev
  # physics, QR codes, networking, storage
  libbullet-dev libzxing-dev libenet-dev libsqlite3-dev
  # JSON, formatting, command line; glTF 2.0 import
  nlohmann-json3-dev libfmt-dev libcli11-dev libtinygltf-dev
  # tests and benchmarks (peers are linked into bench/ only)
  libgtest-dev libgmock-dev libbenchmark-dev librecast-dev libboost-graph-dev
  # image features and pose from points (image detection, visual localization), HTTP service
  libopencv-dev libcpp-httplib-dev zlib1g-dev
  # window tests; outside check of QR pictures; picture conversions in tests; the image decoders'
  # fuzz inputs replayed under a memory checker; GLB files written by an independent tool for the
  # importer's tests
  xvfb xauth zbar-tools valgrind assimp-utils
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages already installed"
  exit 0
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
echo "setup: done"
