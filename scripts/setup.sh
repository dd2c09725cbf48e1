#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, configures build/ and builds it.
# Sourced by ./run and ./test; expects ROOT to be the repository folder.
set -euo pipefail

PACKAGES=(
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools libqt6uitools6 libgl-dev
  libgif-dev libpng-dev libjpeg-dev zlib1g-dev libchm-dev fp-utils gcab libgcab-dev pkg-config
  xvfb xauth fonts-dejavu-core libgtest-dev libbenchmark-dev cmake ninja-build g++
  poppler-utils cabextract pngcheck python3 libdeflate-dev
)

install_missing_packages() {
  local missing=()
  local p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing; install them as root and run again:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y -o DPkg::Lock::Timeout=300 "${missing[@]}"
}

configure_and_build() {
  local build_dir="$ROOT/build"
  local type="${GLIMMERDRIFT_BUILD_TYPE:-RelWithDebInfo}"
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$type"
  fi
  cmake --build "$build_dir" -j2
}

install_missing_packages
configure_and_build
