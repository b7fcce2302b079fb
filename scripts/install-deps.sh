#!/usr/bin/env bash
# Installs the Debian packages a build needs, when any is missing: a C++
# compiler, CMake and make, and the extra packages named.
# Usage: scripts/install-deps.sh [extra-package ...]
#   the test suite adds libgtest-dev (GoogleTest) and groff-base (man pages)
set -euo pipefail

packages=(cmake g++ make "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
