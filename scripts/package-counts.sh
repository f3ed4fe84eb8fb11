#!/usr/bin/env bash
# Prints, for each set of install-deps.sh, how many packages it would add to a minimal Debian
# system and the disk they take once installed. Nothing is installed and no root is needed: apt
# simulates the installation against a list of installed packages of our own, made from apt's
# lists as they are (run apt-get update first for today's versions).
# The minimal system is what debootstrap's minbase variant installs: every package of priority
# required or marked essential, apt, and usr-is-merged (a new system's /usr is merged), with what
# they need.
# Usage: package-counts.sh [SET...]   (default: run deb test)
set -euo pipefail
cd "$(dirname "$0")/.."
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(run deb test)

work=$(mktemp -d "${TMPDIR:-/tmp}/quire-package-counts.XXXXXX")
trap 'rm -rf "$work"' EXIT
: >"$work/none"

# simulate STATUS PACKAGE...: NAME=VERSION of each package apt would install on a system whose
# installed packages are those STATUS lists.
simulate() {
  local status=$1
  shift
  if ! apt-get -s -o Debug::NoLocking=1 -o Dir::State::status="$status" \
    -o Dir::State::extended_states="$work/none" -o APT::Install-Recommends=false \
    install "$@" >"$work/apt.out" 2>&1; then
    echo "apt-get cannot install: $*" >&2
    sed 's/^/    /' "$work/apt.out" >&2
    exit 1
  fi
  sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*/\1=\2/p' "$work/apt.out"
}
# Each NAME=VERSION's record in apt's lists, once.
records() {
  [ $# -eq 0 ] || apt-cache show "$@" | awk -v RS= -v ORS='\n\n' '!seen[$0]++'
}

arch=$(dpkg --print-architecture)
mapfile -t base < <(apt-cache dumpavail | awk -v RS= -v arch="$arch" '
  /(^|\n)(Priority: required|Essential: yes)(\n|$)/ && $0 ~ "\nArchitecture: (" arch "|all)(\n|$)" {
    if (match($0, /(^|\n)Package: [^\n]+/)) print substr($0, RSTART, RLENGTH)
  }' | sed 's/^\n*Package: //' | sort -u)
[ ${#base[@]} -gt 0 ] || {
  echo "apt's lists hold no package of priority required: run apt-get update" >&2
  exit 1
}
found=$(simulate "$work/none" "${base[@]}" apt usr-is-merged) || exit 1
mapfile -t minimal <<<"$found"
records "${minimal[@]}" | awk '{ print } /^Package:/ { print "Status: install ok installed" }' \
  >"$work/status"

# shellcheck disable=SC1091
system=$(. /etc/os-release && echo "$PRETTY_NAME")
echo "Added to a minimal $system ($arch) of ${#minimal[@]} packages, $(date -u +%F):"
for set in "${sets[@]}"; do
  list=$(bash scripts/install-deps.sh --list "$set") || exit 2
  mapfile -t packages <<<"$list"
  found=$(simulate "$work/status" "${packages[@]}") || exit 1
  added=()
  [ -z "$found" ] || mapfile -t added <<<"$found"
  kib=$(records "${added[@]}" | awk '/^Installed-Size:/ { s += $2 } END { print s + 0 }')
  printf '%-5s %4d packages, %5d MiB\n' "$set" ${#added[@]} $(((kib + 512) / 1024))
done
