#!/usr/bin/env bash
# Checks the package build-deb.sh made: lintian, then the unpacked programs themselves — the
# version, quire-scramble on the demo's scrambled chapter, and quire --demo in a private tmux
# server, quit with Esc and y.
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
status="$work/status"
pane() { tm capture-pane -p -t deb; }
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
  -e "QUIRE_DEMO_DIR=$demo" -c "$work" \
  "'$quire' --demo; echo \$? >'$status'" || fail "tmux session did not start"
socket_path=$(tm display-message -p '#{socket_path}')

wait_for menu_shown || { show; fail "the demo's menu ('$first', '$second') did not show"; }
echo "PASS: the demo's menu shows '$first'"
tm send-keys -t deb Escape
wait_for quit_asked || { show; fail "Esc did not ask to quit"; }
tm send-keys -t deb y
wait_for ended || { show; fail "still running after Esc y"; }
[ "$(cat "$status")" = 0 ] || fail "quire ended with status $(cat "$status") after Esc y"
echo "PASS: Esc y ends the demo with status 0"
cmp -s "$demo/SECRET.TXT" "$copy/SECRET.TXT" || fail "quire --demo made no copy in $copy"
[ -x "$copy/command.com" ] || fail "the demo's copy of command.com is not executable"
echo "PASS: quire --demo read its own copy of the demo"
