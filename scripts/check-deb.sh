#!/usr/bin/env bash
# Checks the package build-deb.sh made: lintian, its relations and documents, hardening-check on
# its programs, then the unpacked programs themselves — the version, quire-scramble on the demo's
# scrambled chapter, and quire --demo in a private tmux server, quit with Esc and y; and once more
# with the libraries quire loads only when needed out of its reach, where it still reads the demo.
# Usage: check-deb.sh [OUT]   (default build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-deb}

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
deb="$out/quire_${version}_${arch}.deb"
changes="$out/quire_${version}_${arch}.changes"
for f in "$deb" "$changes"; do
  [ -f "$f" ] || { echo "FAIL: no $f (make deb first)" >&2; exit 1; }
done

echo "lintian $changes"
lintian -I --fail-on error,warning "$changes" || { echo "FAIL: lintian" >&2; exit 1; }

# What quire loads only when it is wanted (compressed text, xz, sound, pictures drawn, printing,
# pictures decoded): recommended, never depended on.
lazy=(libarchive13:libarchive.so.13 liblzma5:liblzma.so.5 libasound2:libasound.so.2
  libchafa0:libchafa.so.0 libcups2:libcups.so.2 libgraphicsmagick-q16-3:libGraphicsMagick-Q16.so.3)
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
echo "Suggests: $(dpkg-deb -f "$deb" Suggests)"
# words TEXT: a relation field's package names, one a line.
words() { sed 's/([^)]*)//g; s/[[:space:]]//g; s/[,|]/\n/g' <<<"$1" | sed '/^$/d'; }
for entry in "${lazy[@]}"; do
  package=${entry%%:*}
  ! words "$depends" | grep -qx "$package" || { echo "FAIL: Depends names $package" >&2; exit 1; }
  words "$recommends" | grep -qx "$package" || { echo "FAIL: Recommends lacks $package" >&2; exit 1; }
done
[ -z "$(dpkg-deb -f "$deb" Homepage)" ] || { echo "FAIL: a Homepage field" >&2; exit 1; }
echo "PASS: what is loaded when needed is recommended, not depended on"

work=$(mktemp -d "${TMPDIR:-/tmp}/quire-deb-check.XXXXXX")
socket="quire-deb-check-$$"
tm() { tmux -u -L "$socket" -f /dev/null "$@"; }
socket_path=
cleanup() {
  tm kill-server >/dev/null 2>&1 || true
  # tmux leaves the socket file behind.
  [ -n "$socket_path" ] && rm -f "$socket_path"
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $1" >&2
  exit 1
}

root="$work/root"
dpkg-deb -x "$deb" "$root"
quire="$root/usr/bin/quire"
scramble="$root/usr/bin/quire-scramble"
demo="$root/usr/share/quire/demo"

for doc in README.md.gz changelog.gz copyright; do
  [ -f "$root/usr/share/doc/quire/$doc" ] || fail "no /usr/share/doc/quire/$doc"
done
echo "PASS: /usr/share/doc/quire holds the README, the changelog and the copyright"

# PIE, the stack protector, fortified functions, read-only relocations and immediate binding, as
# hardening-check reports them, in every program. On amd64 also the two it cannot see there: its
# stack clash pattern is that of a dynamic allocation, which quire makes none of, so the probes of
# a large frame are looked for instead; and Debian 12's start files carry no IBT and SHSTK marks,
# so no program gets the one it looks for, and main must begin with endbr64 instead. Elsewhere
# neither is required (-fcf-protection is x86's, the probes' form each processor's own).
required=("Position Independent Executable" "Stack protected" "Fortify Source functions"
  "Read-only relocations" "Immediate binding")
# stack_probed BINARY: a frame of more than a page is touched a page at a time.
stack_probed() {
  objdump -d --no-show-raw-insn -M intel "$1" | grep -A1 -E '\ssub\s+rsp,0x1000$' |
    grep -qE '\sor\s+QWORD PTR \[rsp\],0x0$'
}
# main_lands BINARY SYMBOLS: main, found in the symbol table of SYMBOLS, begins with the landing
# pad of an indirect branch.
main_lands() {
  local address
  address=$(nm "$2" 2>/dev/null | awk '$3 == "main" { print $1 }')
  [ -n "$address" ] && objdump -d --no-show-raw-insn --start-address="0x$address" \
    --stop-address=$((0x$address + 4)) "$1" | grep -qE '\sendbr64$'
}
symbols="$work/dbgsym"
dpkg-deb -x "$out/quire-dbgsym_${version}_${arch}.deb" "$symbols"
for program in quire quire-scramble quire-check; do
  binary="$root/usr/bin/$program"
  report=$(hardening-check "$binary" 2>&1) || true
  echo "$report"
  for feature in "${required[@]}"; do
    grep -q "^ $feature: yes" <<<"$report" || fail "hardening-check: $program lacks $feature"
  done
  [ "$arch" = amd64 ] || continue
  id=$(readelf -n "$binary" | awk '/Build ID:/ { print $3 }')
  debug="$symbols/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  grep -q "^ Stack clash protection: yes" <<<"$report" || stack_probed "$binary" ||
    fail "$program: no stack clash probes"
  grep -q "^ Control flow integrity: yes" <<<"$report" || main_lands "$binary" "$debug" ||
    fail "$program: main does not begin with endbr64 (no -fcf-protection)"
  echo " (amd64: large frames probed, main begins with endbr64)"
done
echo "PASS: each program has PIE, stack protection, fortified functions, full RELRO$(
  [ "$arch" = amd64 ] && echo ", stack clash probes and control-flow protection")"

got=$("$quire" --version </dev/null) || fail "quire --version ended with $?"
[ "$got" = "quire $version" ] || fail "quire --version printed '$got', not 'quire $version'"
echo "PASS: $got"

"$scramble" decode "$demo/SECRET.TXT" "$work/secret" </dev/null || fail "quire-scramble decode"
cmp -s "$work/secret" "$demo/SECRET.SRC" || fail "quire-scramble decode: not the demo's SECRET.SRC"
echo "PASS: quire-scramble decodes the demo's scrambled chapter"

check=$("$root/usr/bin/quire-check" "$demo/book.cfg" </dev/null) || fail "quire-check on the demo: $check"
[ -z "$check" ] || fail "quire-check on the demo printed: $check"
[ -f "$root/usr/share/man/man1/quire-check.1.gz" ] || fail "no quire-check manual page"
echo "PASS: quire-check finds the demo book clean"

# quire --demo copies the demo into the user's data folder and reads it there; the unpacked root
# is not /, so QUIRE_DEMO_DIR says where the package's demo lies.
copy="$work/data/quire/demo"
# Line 15 of book.cfg is the first chapter's title, line 17 the second's.
first=$(sed -n '15{s/\r$//;p;q}' "$demo/book.cfg")
second=$(sed -n '17{s/\r$//;p;q}' "$demo/book.cfg")
session=deb
status="$work/status"
pane() { tm capture-pane -p -t "$session"; }
send() { tm send-keys -t "$session" "$@"; }
# wait_for COMMAND...: polls for up to 10 s.
wait_for() {
  local tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ $tries -ge 200 ] && return 1
    sleep 0.05
  done
}
shows() {
  local screen
  screen=$(pane) || return 1
  for text in "$@"; do [[ $screen == *"$text"* ]] || return 1; done
}
menu_shown() { shows "$first" "$second"; }
quit_asked() { shows "Quit? (y/n)"; }
# quit_with_status_0 WHAT: Esc y ends quire, with status 0.
quit_with_status_0() {
  send Escape
  wait_for quit_asked || { show; fail "$1: Esc did not ask to quit"; }
  send y
  wait_for ended || { show; fail "$1: still running after Esc y"; }
  [ "$(cat "$status")" = 0 ] || fail "$1: quire ended with status $(cat "$status") after Esc y"
}
ended() { [ -s "$status" ]; }
show() {
  echo "screen was:" >&2
  pane | sed 's/^/    |/' >&2
}

# No status line, so the pane is the whole 80x25 window; a short escape time so Esc is Esc.
tm start-server \; \
  set-option -g status off \; \
  set-option -g remain-on-exit on \; \
  set-option -g default-terminal tmux-256color \; \
  set-option -sg escape-time 10 \; \
  new-session -d -s deb -x 80 -y 25 -e LANG=C.UTF-8 -e "XDG_DATA_HOME=$work/data" \
  -e "XDG_STATE_HOME=$work/state" -e "QUIRE_DEMO_DIR=$demo" -c "$work" \
  "'$quire' --demo; echo \$? >'$status'" || fail "tmux session did not start"
socket_path=$(tm display-message -p '#{socket_path}')

wait_for menu_shown || { show; fail "the demo's menu ('$first', '$second') did not show"; }
echo "PASS: the demo's menu shows '$first'"
quit_with_status_0 "the demo"
echo "PASS: Esc y ends the demo with status 0"
cmp -s "$demo/SECRET.TXT" "$copy/SECRET.TXT" || fail "quire --demo made no copy in $copy"
[ -x "$copy/command.com" ] || fail "the demo's copy of command.com is not executable"
echo "PASS: quire --demo read its own copy of the demo"

# The demo once more, where the libraries quire loads when needed cannot be loaded: in a mount
# namespace of its own (and a user namespace, when not root), /dev/null lies over each of them
# wherever the loader would look, so that dlopen fails as on a system without them.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
hide="$work/hide.sh"
echo 'set -e' >"$hide"
for entry in "${lazy[@]}"; do
  for dir in "/lib/$multiarch" "/usr/lib/$multiarch" /lib /usr/lib; do
    [ -e "$dir/${entry#*:}" ] && echo "mount --bind /dev/null '$dir/${entry#*:}'" >>"$hide"
  done
done
echo 'exec "$@"' >>"$hide"
unshare=(unshare -m)
[ "$(id -u)" -eq 0 ] || unshare=(unshare -r -m)
"${unshare[@]}" sh "$hide" true ||
  fail "cannot hide the libraries: ${unshare[*]} needs root or user namespaces"

session=bare
status="$work/status-bare"
# Line 16 of book.cfg is the first chapter's file.
text=$(sed -n '16{s/\r$//;p;q}' "$demo/book.cfg")
line=$(grep -m1 -a '^Hello, and welcome' "$demo/$text" | tr -d '\r')
tm new-session -d -s bare -x 80 -y 25 -e LANG=C.UTF-8 -e "XDG_DATA_HOME=$work/data-bare" \
  -e "XDG_STATE_HOME=$work/state-bare" -e "QUIRE_DEMO_DIR=$demo" -c "$work" \
  "${unshare[*]} sh '$hide' '$quire' --demo; echo \$? >'$status'" ||
  fail "tmux session did not start"
wait_for menu_shown || { show; fail "without its libraries: the demo's menu did not show"; }
send Enter
wait_for shows "$line" || { show; fail "without its libraries: $text did not show"; }
send Escape
wait_for menu_shown || { show; fail "without its libraries: Esc did not go back to the menu"; }
# The picture is the 16th entry, 15 down from the first.
for _ in $(seq 15); do send Down; done
send Enter
wait_for shows "The picture library cannot be loaded." ||
  { show; fail "without its libraries: the picture chapter did not say its library is missing"; }
send Enter
back_from_box() { shows "Try it: show a picture" && ! shows "The picture library"; }
wait_for back_from_box || { show; fail "without its libraries: the box did not go back to the menu"; }
quit_with_status_0 "without its libraries"
echo "PASS: without ${#lazy[@]} libraries it loads when needed, quire reads the demo and says the picture library is missing"
