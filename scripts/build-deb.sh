#!/usr/bin/env bash
# Builds the Debian source and binary packages from a copy of the tree, so that
# dpkg-buildpackage's output (written to the parent of the tree it builds) lands in OUT.
# Usage: build-deb.sh [OUT]   (default build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-deb}

version=$(sed -n 's/^project(quire VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
changelog=$(dpkg-parsechangelog -S Version)
if [ -z "$version" ] || [ "$version" != "$changelog" ]; then
  echo "debian/changelog is at ${changelog:-?} but CMakeLists.txt at ${version:-?}:" >&2
  echo "add an entry, e.g. dch -v $version (from devscripts), or edit debian/changelog by hand" >&2
  exit 1
fi

rm -rf "$out"
stage="$out/stage/quire-$version"
mkdir -p "$stage"
if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # What git tracks or would track, as it is in the working tree.
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$stage"
else
  # An unpacked source tarball, or git not installed: the tree without what .gitignore leaves out.
  tar --exclude-vcs --exclude='./build*' --exclude=./bench/out --exclude='*.o' \
    --exclude=compile_commands.json --exclude=.cache --exclude="./${out#./}" -cf - . |
    tar -xf - -C "$stage"
fi

(cd "$stage" && dpkg-buildpackage -us -uc -jauto)
find "$out/stage" -maxdepth 1 -type f -exec mv -t "$out" {} +
rm -rf "$out/stage"
ls -1 "$out"
