#!/usr/bin/env bash
# Installs the Debian packages quire needs, only when something is missing.
# Usage: install-deps.sh [run|deb|test|arm64]
#        install-deps.sh --list [run|deb|test|arm64]   prints the set's packages, one a line, and
#                                                     installs nothing
#   run   building and running quire (make run)
#   deb   that, and building and checking the Debian package (make deb, make deb-check)
#   test  everything: the above and what the tests, lint and fuzz steps use (make test; the default)
#   arm64 the arm64 cross build, run under qemu-user beside a native one (make check-arm64)
set -euo pipefail
list=false
if [ "${1:-}" = --list ]; then
  list=true
  shift
fi
set_name=${1:-test}

# ncurses-base (always installed) holds xterm, tmux and screen; ncurses-term the rest of the
# terminals a user may run quire in.
# GraphicsMagick decodes pictures, chafa draws them; chafa's headers need glib's, which its -dev
# package does not pull in. libarchive reads compressed text,
# liblzma xz.
run=(build-essential cmake ninja-build pkg-config libncurses-dev ncurses-term libasound2-dev
  libcups2-dev libgraphicsmagick1-dev libchafa-dev libglib2.0-dev libarchive-dev
  liblzma-dev)
# No fakeroot: debian/control says Rules-Requires-Root: no. tmux runs the unpacked package's demo;
# devscripts holds hardening-check.
deb=(debhelper lintian tmux devscripts)
# libvterm and tmux (above) drive the real binary; cupsd is the tests' private print server;
# graphicsmagick's gm makes the demo picture; dosbox runs the DOS program of its test.
tests=(googletest libgtest-dev libgmock-dev libvterm-dev cups-daemon cups-client graphicsmagick
  dosbox)
# libclang-rt-14-dev holds libFuzzer.
lint_fuzz=(clang-14 libclang-rt-14-dev clang-tidy clang-format)
# The cross compiler and qemu-user; the arm64 libraries are downloaded apart, never installed.
# The programs the tests start (tmux, cupsd, DOSBox, sh) are this machine's own.
arm64=(g++-aarch64-linux-gnu qemu-user-static tmux debian-archive-keyring)

case "$set_name" in
  run) packages=("${run[@]}") ;;
  deb) packages=("${run[@]}" "${deb[@]}") ;;
  test) packages=("${run[@]}" "${deb[@]}" "${tests[@]}" "${lint_fuzz[@]}") ;;
  arm64) packages=("${run[@]}" "${tests[@]}" "${arm64[@]}") ;;
  *)
    echo "usage: $0 [--list] [run|deb|test|arm64]" >&2
    exit 2
    ;;
esac
if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
# Through env: sudo drops a variable set before it, and the interactive frontend would ask.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
