#!/usr/bin/env bash
# Writes the demo book's DOS program chapter, examples/demo/HELLO.COM: a 16-byte program that
# prints its greeting through DOS (int 21h, function 9), waits for a key (function 8) and ends
# (function 4Ch). The greeting follows the code, ended by "$" as function 9 wants.
# Usage: make-demo-dos-program.sh [OUT]   (the file is committed; run this after a change)
set -euo pipefail
out=${1:-"$(dirname "$0")/../examples/demo/HELLO.COM"}
{
  # mov ah,9; mov dx,0110h; int 21h; mov ah,8; int 21h; mov ax,4C00h; int 21h
  printf '\xb4\x09\xba\x10\x01\xcd\x21\xb4\x08\xcd\x21\xb8\x00\x4c\xcd\x21'
  printf 'Hello from DOS: quire ran this program in DOSBox.\r\n'
  printf 'Press any key to go back to the book.\r\n$'
} >"$out"
