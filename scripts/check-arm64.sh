#!/usr/bin/env bash
# Cross-builds quire for arm64, runs its unit and end-to-end tests under qemu-user, and compares
# the demo's screens with the native build's byte for byte.
# Usage: check-arm64.sh [BUILD_DIR]   (default build-arm64)
# The arm64 libraries come from Debian's own packages for this release, downloaded with a private
# apt state and unpacked into BUILD_DIR/sysroot (the machine's dpkg never learns of arm64); the
# sysroot is kept and only made again when the list of packages changes.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
out=$(realpath -m "${1:-build-arm64}")
sysroot=$out/sysroot
jobs=4

fail() {
  echo "check-arm64: $*" >&2
  exit 1
}

# What quire and its tests link, and the C and C++ runtime the cross compiler needs in the root.
packages=(libc6-dev libstdc++-12-dev libgcc-12-dev libncurses-dev libasound2-dev libcups2-dev
  libgraphicsmagick1-dev libchafa-dev libglib2.0-dev libarchive-dev liblzma-dev libgtest-dev
  libgmock-dev libvterm-dev)

# The Debian suites this machine installs from, as one-line sources for arm64.
debian_sources() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || fail "cannot tell this Debian release from /etc/os-release"
  local files=()
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  cat "${files[@]}" | awk -v codename="$codename" '
    function emit(   i, n, s, u) {
      if (type !~ /(^| )deb( |$)/) return
      n = split(suites, s, " ")
      split(uris, u, " ")
      for (i = 1; i <= n; i++)
        if (s[i] == codename || index(s[i], codename "-") == 1)
          print "deb [arch=arm64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] " \
            u[1] " " s[i] " " components
    }
    # One-line form: deb [options] URI SUITE COMPONENT...
    /^deb[ \t]/ {
      sub(/\[[^]]*\][ \t]*/, "")
      type = "deb"; uris = $2; suites = $3; components = ""
      for (i = 4; i <= NF; i++) components = components (i > 4 ? " " : "") $i
      emit(); type = ""; next
    }
    # deb822 form: stanzas of Field: value, ended by a blank line.
    /^[ \t]*$/ { emit(); type = uris = suites = components = ""; next }
    /^Types:/ { type = $0; sub(/^Types:[ \t]*/, "", type) }
    /^URIs:/ { uris = $0; sub(/^URIs:[ \t]*/, "", uris) }
    /^Suites:/ { suites = $0; sub(/^Suites:[ \t]*/, "", suites) }
    /^Components:/ { components = $0; sub(/^Components:[ \t]*/, "", components) }
    END { emit() }
  ' | { grep -E '/debian(-security)?/? ' || true; } | sort -u
}

make_sysroot() {
  local stamp=$sysroot/.packages want apt_dir
  want=$(printf '%s\n' "${packages[@]}")
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    echo "check-arm64: arm64 root ready in $sysroot"
    return
  fi
  rm -rf "$sysroot" "$out/apt"
  apt_dir=$out/apt
  mkdir -p "$apt_dir"/{lists/partial,archives/partial,debs} "$apt_dir/etc/sources.list.d" \
    "$apt_dir/etc/preferences.d"
  debian_sources >"$apt_dir/etc/sources.list"
  [ -s "$apt_dir/etc/sources.list" ] || fail "no Debian suite found in /etc/apt/sources.list*"
  : >"$apt_dir/status"
  # A private state: arm64 only, an empty dpkg status, lists and archives under $out. Bounded
  # waits, so that an unreachable mirror fails the check instead of holding it.
  local apt=(-q -o APT::Architecture=arm64 -o APT::Architectures=arm64
    -o Dir::State="$apt_dir" -o Dir::State::Lists="$apt_dir/lists"
    -o Dir::State::status="$apt_dir/status" -o Dir::Cache="$apt_dir"
    -o Dir::Cache::archives="$apt_dir/archives"
    -o Dir::Etc::SourceList="$apt_dir/etc/sources.list"
    -o Dir::Etc::SourceParts="$apt_dir/etc/sources.list.d"
    -o Dir::Etc::Preferences="$apt_dir/etc/preferences"
    -o Dir::Etc::PreferencesParts="$apt_dir/etc/preferences.d"
    -o Acquire::Languages=none -o Acquire::http::Timeout=30 -o Acquire::https::Timeout=30
    -o Acquire::Retries=2 -o APT::Sandbox::User=root)
  echo "check-arm64: fetching the arm64 package lists"
  timeout 600 apt-get "${apt[@]}" update -qq >"$apt_dir/update.log" 2>&1 ||
    fail "apt-get update for arm64 failed (is the Debian mirror reachable?): $(tail -3 "$apt_dir/update.log")"
  grep -q '^[WE]:' "$apt_dir/update.log" &&
    fail "apt-get update for arm64 failed: $(grep '^[WE]:' "$apt_dir/update.log" | head -3)"
  # Every package the list needs, resolved against an empty system.
  local closure
  closure=$(apt-get "${apt[@]}" -s --no-install-recommends install "${packages[@]}" 2>&1 |
    awk '/^Inst / { print $2 }') || true
  [ -n "$closure" ] || fail "cannot resolve the arm64 packages: $(apt-get "${apt[@]}" -s \
    --no-install-recommends install "${packages[@]}" 2>&1 | tail -3)"
  echo "check-arm64: downloading $(wc -w <<<"$closure") arm64 packages"
  # shellcheck disable=SC2086 # one name a word
  (cd "$apt_dir/debs" && timeout 900 apt-get "${apt[@]}" -qq download $closure) ||
    fail "downloading the arm64 packages failed"
  mkdir -p "$sysroot"
  for deb in "$apt_dir"/debs/*.deb; do
    dpkg-deb -x "$deb" "$sysroot"
  done
  # Absolute links point into this machine's root: made relative, the linker finds the arm64
  # shared library (an absolute libtinfo.so otherwise dangles and it takes the static one).
  find "$sysroot" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    ln -sfn "$(realpath -s -m --relative-to="$(dirname "$link")" "$sysroot$(readlink "$link")")" \
      "$link"
  done
  rm -rf "$apt_dir/debs" "$apt_dir/archives"
  echo "$want" >"$stamp"
  echo "check-arm64: arm64 root made in $sysroot ($(du -sh "$sysroot" | cut -f1))"
}

# The tests qemu-user cannot run, each with why; ctest is told to leave them out.
skipped_cases() {
  cat <<'LIST'
unit.Runner/NoNetwork.LeavesOnlyALoopbackThatIsDown/StartedByAnUnprivilegedUser	qemu-user runs threads of its own, and the kernel makes no user namespace for a process of several threads (quire then runs DOSBox with the network and says so, as where namespaces are refused)
unit.Runner/NoNetwork.LeavesOnlyALoopbackThatIsDown/WhereNoNamespaceIsMadeWithTheNetworkAndSayingSo	qemu-user refuses the seccomp filter the test sets up to refuse namespaces
LIST
}

# The end-to-end tests start the arm64 programs themselves. The kernel runs them through qemu when
# binfmt_misc says so: a private binfmt_misc, in a user and mount namespace of the check's own
# (Linux 6.7 and later), so this machine's own stays as it is. As root every id is mapped onto
# itself, so that the tests that switch users still can; another user's tests run as that user.
# in_arm64_namespace COMMAND...: runs COMMAND there; status 125 when no such namespace is made.
in_arm64_namespace() {
  local wrapper=$out/qemu-aarch64 go=$out/.namespace-ready pid status
  # binfmt_misc's P flag: the program, its argv[0], its arguments.
  # shellcheck disable=SC2016 # expanded by the wrapper
  printf '#!/bin/sh\nprogram=$1 argv0=$2\nshift 2\nexec /usr/bin/qemu-aarch64-static -L %q -0 "$argv0" "$program" "$@"\n' \
    "$sysroot" >"$wrapper"
  chmod +x "$wrapper"
  # An arm64 ELF executable: its header with the byte of its ELF type masked out.
  local magic='\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
  local mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  rm -f "$go"
  mkfifo "$go"
  unshare --user --mount bash -c '
    read -r _ <"$0"
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || exit 125
    printf "%s" "$1" >/proc/sys/fs/binfmt_misc/register || exit 125
    uid=$2 gid=$3
    shift 3
    # Not root outside: root here only to mount; the tests run as the user, in a namespace
    # below, which keeps these rules.
    [ "$uid" = 0 ] || exec unshare --user --map-user="$uid" --map-group="$gid" -- "$@"
    exec "$@"' "$go" ":quire-aarch64:M::$magic:$mask:$wrapper:PF" "$(id -u)" "$(id -g)" "$@" &
  pid=$!
  # unshare makes the namespace and then becomes bash, in the same process.
  local tries=0
  while [ "$(readlink "/proc/$pid/ns/user" 2>/dev/null)" = "$(readlink /proc/self/ns/user)" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      rm -f "$go"
      return 125
    fi
    sleep 0.05
  done
  if [ "$(id -u)" -eq 0 ]; then
    echo '0 0 4294967295' >"/proc/$pid/uid_map"
    echo '0 0 4294967295' >"/proc/$pid/gid_map"
  else
    echo "0 $(id -u) 1" >"/proc/$pid/uid_map"
    echo deny >"/proc/$pid/setgroups"
    echo "0 $(id -g) 1" >"/proc/$pid/gid_map"
  fi
  echo >"$go"
  status=0
  wait "$pid" || status=$?
  rm -f "$go"
  return $status
}

# A regular expression that matches exactly these names, one a line.
exact_names() {
  sed 's/[][\.*^$()+?{}|/]/\\&/g; s/^/^/; s/$/$/' | paste -sd'|'
}

# The demo in tmux at 80x25, once natively and once for arm64 under qemu, through the same keys;
# each screen (colours and attributes, and the cursor) is kept as tmux shows it.
# screens NAME COMMAND...: the captures go to $out/screens/NAME/.
screens() {
  local name=$1 dir=$out/screens/$1 socket=quire-arm64-$$-$1 socket_path=""
  shift
  rm -rf "$dir"
  mkdir -p "$dir/home"
  cp -r "$src/examples/demo" "$dir/demo"
  tm() { tmux -u -L "$socket" -f /dev/null "$@"; }
  snap() {
    tm capture-pane -p -e -t s
    tm display-message -p -t s 'cursor #{cursor_x},#{cursor_y} #{cursor_flag}'
  }
  # The screen once it has held still for half a second (at most 20 s: qemu is slow to start).
  settle() {
    local last="" now tries=0 still=0
    while [ $still -lt 5 ]; do
      sleep 0.1
      now=$(snap)
      if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
      last=$now
      tries=$((tries + 1))
      [ $tries -lt 200 ] || { end_tmux; fail "$name: the screen never held still"; }
    done
    printf '%s\n' "$now" >"$dir/$1"
  }
  keys() { tm send-keys -t s "$@"; }
  # tmux leaves its socket behind.
  end_tmux() {
    tm kill-server 2>/dev/null || true
    [ -z "$socket_path" ] || rm -f "$socket_path"
  }
  tm new-session -d -s s -x 80 -y 25 -c "$dir/demo" \
    env -i PATH=/usr/bin:/bin HOME="$dir/home" LANG=C.UTF-8 TERM=tmux-256color "$@"
  socket_path=$(tm display-message -p '#{socket_path}')
  tm set-option -g status off
  tm set-option -s escape-time 10
  settle 1-menu
  keys Enter
  settle 2-chapter
  keys F1
  settle 3-help
  keys Escape
  settle 4-chapter-again
  keys S
  settle 5-find-box
  keys -l quire
  keys Enter
  settle 6-found
  keys Escape
  settle 7-find-ended
  keys Escape
  settle 8-menu-again
  keys Down Down Down Enter
  settle 9-colours
  keys F4 F6
  settle 10-colours-changed
  keys Escape Escape
  settle 11-quit-question
  keys y
  end_tmux
}

make_sysroot

echo "check-arm64: building quire and its tests for arm64"
cmake -S "$src" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIRE_WERROR=ON \
  -DQUIRE_BENCH=OFF -DCMAKE_TOOLCHAIN_FILE="$src/cmake/aarch64-linux-gnu.cmake" \
  -DQUIRE_SYSROOT="$sysroot" >"$out/configure.log" 2>&1 ||
  fail "configuring the arm64 build failed: see $out/configure.log"
cmake --build "$out/build" -j "$jobs" >"$out/build.log" 2>&1 ||
  fail "the arm64 build failed: $(tail -20 "$out/build.log")"
file -b "$out/build/quire" | grep -q 'ARM aarch64' || fail "$out/build/quire is no arm64 program"
echo "check-arm64: building quire natively, for its screens"
cmake -S "$src" -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIRE_TESTS=OFF \
  -DQUIRE_BENCH=OFF >"$out/native-configure.log" 2>&1 ||
  fail "configuring the native build failed: see $out/native-configure.log"
cmake --build "$out/native" -j "$jobs" --target quire >"$out/native-build.log" 2>&1 ||
  fail "the native build failed: $(tail -20 "$out/native-build.log")"

skips=$(skipped_cases | cut -f1)
cases=$(ctest --test-dir "$out/build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
while IFS= read -r name; do
  grep -qxF -- "$name" <<<"$cases" || fail "$name, left out under qemu, is no test case any more"
done <<<"$skips"
echo "check-arm64: running the tests under qemu-aarch64-static"
log=$out/ctest.log
status=0
in_arm64_namespace ctest --test-dir "$out/build" -j "$jobs" -E "$(exact_names <<<"$skips")" \
  >"$log" 2>&1 || status=$?
if [ $status -eq 125 ]; then
  # Without a private binfmt_misc only ctest itself starts arm64 programs (through qemu): the
  # end-to-end tests, the tmux smoke run and quire-check's, which start the programs, cannot run.
  echo "check-arm64: no private binfmt_misc here (it needs Linux 6.7 and user namespaces):" \
    "the tests that start quire themselves are left out" >&2
  skips=$(printf '%s\n' "$skips" && grep -vE '^(unit|integration)\.' <<<"$cases")
  status=0
  ctest --test-dir "$out/build" -j "$jobs" -E "$(exact_names <<<"$skips")" >"$log" 2>&1 ||
    status=$?
fi
grep -E '\*\*\*(Failed|Timeout|Exception|Not Run)|tests passed|Why they did not run|^\s' "$log" |
  grep -vE '^ *(Start|[0-9]+/[0-9]+ Test .* Passed)' || true

echo "check-arm64: comparing the demo's screens"
screens native "$out/native/quire"
screens arm64 qemu-aarch64-static -L "$sysroot" "$out/build/quire"
compared=0 differ=()
for shot in "$out"/screens/native/[0-9]*; do
  name=$(basename "$shot")
  compared=$((compared + 1))
  cmp -s "$shot" "$out/screens/arm64/$name" || differ+=("$name")
done

passed=$(grep -cE '^ *[0-9]+/[0-9]+ Test .* Passed' "$log" || true)
skipped_run=$(grep -cE '\*\*\*Skipped' "$log" || true)
failed=$(grep -cE '\*\*\*(Failed|Timeout|Exception|Not Run)' "$log" || true)
left_out=$(grep -c . <<<"$skips" || true)
echo
echo "arm64 summary:"
echo "  tests: $passed passed, $failed failed, $((skipped_run + left_out)) skipped" \
  "($left_out left out under qemu, $skipped_run skipped by the tests themselves)"
echo "  left out under qemu, and why:"
skipped_cases | while IFS=$'\t' read -r name why; do echo "    $name: $why"; done
[ "$left_out" -le "$(skipped_cases | grep -c .)" ] ||
  echo "    every test that starts quire itself: no private binfmt_misc to run the arm64 programs"
echo "  screens of the demo compared with the native build's: $compared" \
  "($(cd "$out/screens/native" && ls -d [0-9]* | sort -n | paste -sd' '))"
if [ ${#differ[@]} -gt 0 ]; then
  echo "  screens that differ: ${differ[*]} (in $out/screens/native and $out/screens/arm64)"
fi
echo "$passed passed, $failed failed, $((skipped_run + left_out)) skipped"
[ "$status" -eq 0 ] && [ "$failed" -eq 0 ] && [ ${#differ[@]} -eq 0 ] || fail "the arm64 check failed"

