#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quindle need, when any is missing.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config
          qt6-base-dev qt6-serialport-dev qt6-svg-dev libgl-dev fonts-dejavu-core
          googletest libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
          clang libclang-rt-dev clang-format
          xvfb xauth
          dpkg-dev file lintian appstream desktop-file-utils man-db groff-base
          python3-numpy python3-pandas sigrok-cli librsvg2-bin
          libfuse3-dev fuse3 ser2net)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
