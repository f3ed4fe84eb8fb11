#!/usr/bin/env bash
# Installs the Debian packages quire's build and tests need, only when something is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libncurses-dev ncurses-term libasound2-dev libvterm-dev libcups2-dev cups-daemon cups-client
  googletest libgtest-dev libgmock-dev tmux
  clang libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
