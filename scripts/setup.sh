#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, configures build/ and builds it.
# Sourced by ./run and ./test; expects ROOT to be the repository folder. fuzz/run sets
# SETUP_FUNCTIONS_ONLY=1 to take the package check and configure_and_build for a build of its own.
set -euo pipefail

PACKAGES=(
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools libqt6uitools6 libgl-dev
  libgif-dev libpng-dev libjpeg-dev zlib1g-dev libchm-dev fp-utils gcab libgcab-dev pkg-config
  xvfb xauth fonts-dejavu-core libgtest-dev libbenchmark-dev cmake ninja-build g++
  poppler-utils cabextract pngcheck python3 libdeflate-dev desktop-file-utils ffmpeg
  clang-14 libclang-rt-14-dev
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

# The value a configured build tree holds for a cache entry (empty when unconfigured).
cached_value() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" 2>/dev/null
}

# Configures a build tree when it is new or was configured with other settings. Arguments: the
# build folder, then NAME=VALUE cache settings.
configure_build_tree() {
  local build_dir="$1"
  shift
  local setting stale=0
  [ -f "$build_dir/build.ninja" ] || stale=1
  for setting in "$@"; do
    [ "$(cached_value "$build_dir" "${setting%%=*}")" = "${setting#*=}" ] || stale=1
  done
  if [ "$stale" = 1 ]; then
    cmake -S "$ROOT" -B "$build_dir" -G Ninja "${@/#/-D}"
  fi
}

# configure_build_tree, then builds everything in the tree.
configure_and_build() {
  configure_build_tree "$@"
  cmake --build "$1" -j2
}

install_missing_packages
if [ "${SETUP_FUNCTIONS_ONLY:-0}" != 1 ]; then
  # GLIMMERDRIFT_WERROR=ON (set by .ci/run) makes compiler warnings errors.
  configure_and_build "$ROOT/build" CMAKE_BUILD_TYPE="${GLIMMERDRIFT_BUILD_TYPE:-RelWithDebInfo}" \
    GLIMMERDRIFT_WERROR="${GLIMMERDRIFT_WERROR:-OFF}"
fi
