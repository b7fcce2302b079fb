#!/usr/bin/env bash
# Installs the Debian packages a build needs, when any is missing: a C++
# compiler, CMake and make, and the extra packages named.
# Usage: scripts/install-deps.sh [extra-package ...]
#   the test suite adds libgtest-dev (GoogleTest) and groff-base (man pages)
set -euo pipefail

packages=(cmake g++ make "$@")
missing=()
# A package counts as there when dpkg has it installed, or, on a system
# without dpkg, when a program of its name is on the PATH.
installed() {
  if command -v dpkg-query >/dev/null; then
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
  else
    command -v "$1" >/dev/null
  fi
}
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null; then
  echo "Missing packages, and no apt-get here to install them: ${missing[*]}" >&2
  echo "Install them (or what your system calls them) and run this again." >&2
  exit 1
fi
echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
