#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing.
#   scripts/install-deps.sh [--no-install-recommends] [PACKAGE...]
# installs the packages named instead (another script's tools), without their recommendations when
# asked.
set -euo pipefail

apt_options=()
if [ "${1:-}" = "--no-install-recommends" ]; then
  apt_options+=("$1")
  shift
fi
if [ $# -gt 0 ]; then
  packages=("$@")
else
  packages=(g++ cmake ninja-build qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
            qt6-translations-l10n fonts-dejavu-core libgtest-dev libgmock-dev iproute2)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${apt_options[@]}" "${missing[@]}"
fi
