#!/bin/sh
# Smoke run of the reader inside a private tmux server: tmux encodes keys and keeps pane modes the
# way a user's own setup does, which the libvterm tests cannot show.
# Usage: tmux_smoke.sh BINARY
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 BINARY" >&2
  exit 2
fi
BINARY=$(realpath "$1") || exit 2
if [ ! -x "$BINARY" ]; then
  echo "FAIL: $BINARY is not an executable" >&2
  exit 2
fi
command -v tmux >/dev/null 2>&1 || { echo "FAIL: tmux not installed" >&2; exit 2; }

SOCKET="quire-smoke-$$"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quire-smoke.XXXXXX") || exit 2
FAILURES=0

tm() { tmux -u -L "$SOCKET" -f /dev/null "$@"; }
SOCKET_PATH=
cleanup() {
  tm kill-server >/dev/null 2>&1
  # tmux leaves the socket file behind.
  [ -n "$SOCKET_PATH" ] && rm -f "$SOCKET_PATH"
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

pass() { echo "PASS: $1"; }
fail() {
  echo "FAIL: $1"
  FAILURES=$((FAILURES + 1))
}
# check NAME EXPECTED ACTUAL
check() {
  if [ "$2" = "$3" ]; then
    pass "$1"
  else
    fail "$1: expected '$2', got '$3'"
  fi
}

SESSION=smoke
row() { tm capture-pane -p -t "$SESSION" | sed -n "${1}p"; }
pane() { tm display-message -p -t "$SESSION" "$1"; }

# wait_for DESCRIPTION COMMAND...: polls for up to 5 s.
wait_for() {
  what=$1
  shift
  tries=0
  while ! "$@"; do
    tries=$((tries + 1))
    if [ $tries -ge 100 ]; then
      return 1
    fi
    sleep 0.05
  done
  return 0
}

KEY_LINE='     Use arrows & Page keys. Press [F1] for Help & Options. [Esc] to Quit.'
key_line_shown() { [ "$(row 25)" = "$KEY_LINE" ]; }
# tmux 3.3 now and then leaves a dead pane's process unreaped, without an exit status: a small
# shell around the binary writes the status to a file instead.
STATUS="$WORK/status"
pane_ended() { [ -s "$STATUS" ]; }

# A chapter whose lines say which they are; line 5 carries code page 437 bytes.
n=1
while [ $n -le 30 ]; do
  if [ $n -eq 5 ]; then
    printf 'Line 5 glyphs:\001\003\260\333\311\315|\r\n'
  else
    printf 'Line %d of 30\r\n' "$n"
  fi
  n=$((n + 1))
done >"$WORK/chapter.txt"

# No status line, so the pane is the whole 80x25 window; a short escape time so Esc is Esc.
tm start-server \; \
  set-option -g status off \; \
  set-option -g remain-on-exit on \; \
  set-option -g default-terminal tmux-256color \; \
  set-option -sg escape-time 10 \; \
  new-session -d -s smoke -x 80 -y 25 -e LANG=C.UTF-8 -c "$WORK" \
  "'$BINARY' chapter.txt; echo \$? >'$STATUS'" ||
  { echo "FAIL: tmux session did not start"; exit 1; }

SOCKET_PATH=$(tm display-message -p '#{socket_path}')
check "pane is 80x25" "80x25" "$(pane '#{pane_width}x#{pane_height}')"

if wait_for "key line" key_line_shown; then
  pass "key line shown"
else
  fail "key line not shown within 5 s; screen was:"
  tm capture-pane -p -t smoke | sed 's/^/    |/'
  exit 1
fi

check "row 1" "Line 1 of 30" "$(row 1)"
check "row 5 glyphs" "Line 5 glyphs:☺♥░█╔═|" "$(row 5)"
check "row 24" "Line 24 of 30" "$(row 24)"
check "mouse reporting on while running" 1 "$(pane '#{mouse_all_flag}')"
check "SGR mouse encoding while running" 1 "$(pane '#{mouse_sgr_flag}')"
check "alternate screen while running" 1 "$(pane '#{alternate_on}')"

tm send-keys -t smoke Escape
if wait_for "end" pane_ended; then
  pass "ended after Esc"
  check "exit status" 0 "$(cat "$STATUS")"
else
  fail "still running 5 s after Esc"
fi
check "mouse reporting off after the end" 0 "$(pane '#{mouse_all_flag}')"
check "SGR mouse encoding off after the end" 0 "$(pane '#{mouse_sgr_flag}')"
check "alternate screen left" 0 "$(pane '#{alternate_on}')"
# cursor_flag is not checked: tmux clears it for every dead pane.

# An 80x24 pane, as a 25-row window with tmux's status line gives, and most windows are.
SESSION=short
rm -f "$STATUS"
tm new-session -d -s short -x 80 -y 24 -e LANG=C.UTF-8 -c "$WORK" \
  "'$BINARY' chapter.txt; echo \$? >'$STATUS'" ||
  { echo "FAIL: tmux session with a status line did not start"; exit 1; }
first_page_shown() { [ "$(row 24)" = "Line 24 of 30" ]; }
if wait_for "first page at 24 rows" first_page_shown; then
  check "80x24 pane" "80x24" "$(pane '#{pane_width}x#{pane_height}')"
  check "24 rows: line 1 on row 1" "Line 1 of 30" "$(row 1)"
else
  fail "first page not shown in an 80x24 pane; screen was:"
  tm capture-pane -p -t short | sed 's/^/    |/'
fi
tm send-keys -t short NPage
later_page_shown() { [ "$(row 24)" = "$KEY_LINE" ]; }
if wait_for "later page at 24 rows" later_page_shown; then
  pass "24 rows: the key line on the last row after PgDn"
  check "24 rows: the row shared with the first page left out" "Line 8 of 30" "$(row 1)"
  check "24 rows: the last line above the key line" "Line 30 of 30" "$(row 23)"
else
  fail "no key line on row 24 after PgDn; screen was:"
  tm capture-pane -p -t short | sed 's/^/    |/'
fi
tm send-keys -t short Escape
if wait_for "end" pane_ended; then
  check "24 rows: exit status" 0 "$(cat "$STATUS")"
else
  fail "24 rows: still running 5 s after Esc"
fi

# A chapter program that leaves autowrap off and origin mode on: quire puts both back, for its own
# screen and for the shell's after it, whether it ends by its keys or by a break signal.
mkdir "$WORK/modes"
printf '%s\r\n' N Modes 15 1 15 2 0 7 14 0 One Two Three 'no sound' Modal MODAL.EXE QUIT '' \
  FALSE 1 0 >"$WORK/modes/book.cfg"
printf '#!/bin/sh\nprintf "\\033[?7l\\033[?6h"\n: >ran\n' >"$WORK/modes/MODAL.EXE"
chmod 700 "$WORK/modes/MODAL.EXE"
menu_shown() { tm capture-pane -p -t "$SESSION" | grep -q Modal && [ "$(pane '#{alternate_on}')" = 1 ]; }
for end in keys signal; do
  SESSION=modes-$end
  rm -f "$STATUS"
  tm new-session -d -s "$SESSION" -x 80 -y 25 -e LANG=C.UTF-8 -c "$WORK/modes" \
    "'$BINARY'; echo \$? >'$STATUS'" ||
    { echo "FAIL: tmux session $SESSION did not start"; exit 1; }
  if ! wait_for "menu" menu_shown; then
    fail "$end: no menu; screen was:"
    tm capture-pane -p -t "$SESSION" | sed 's/^/    |/'
    continue
  fi
  rm -f "$WORK/modes/ran"
  tm send-keys -t "$SESSION" Enter
  # quire leaves the alternate screen for the program and takes it again after it.
  back_from_program() { [ -e "$WORK/modes/ran" ] && menu_shown; }
  wait_for "menu again" back_from_program || fail "$end: no menu after the program"
  check "$end: autowrap back on in quire" 1 "$(pane '#{wrap_flag}')"
  check "$end: origin mode back off in quire" 0 "$(pane '#{origin_flag}')"
  if [ $end = keys ]; then
    tm send-keys -t "$SESSION" Escape
    quit_asked() { tm capture-pane -p -t "$SESSION" | grep -q 'Quit? (y/n)'; }
    wait_for "quit question" quit_asked || fail "$end: Esc asked nothing"
    tm send-keys -t "$SESSION" y
  else
    shell_pid=$(pane '#{pane_pid}')
    kill -TERM "$(cat "/proc/$shell_pid/task/$shell_pid/children")"
  fi
  if wait_for "end" pane_ended; then
    check "$end: autowrap on after the end" 1 "$(pane '#{wrap_flag}')"
    check "$end: origin mode off after the end" 0 "$(pane '#{origin_flag}')"
  else
    fail "$end: still running 5 s after its end"
  fi
done

if [ $FAILURES -eq 0 ]; then
  echo "PASS: tmux smoke ($BINARY)"
  exit 0
fi
echo "FAIL: $FAILURES check(s) failed"
exit 1
