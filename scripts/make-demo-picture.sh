#!/usr/bin/env bash
# Makes the demo book's picture chapter, examples/demo/PICTURE.PCX, with GraphicsMagick's gm:
# a 320x200 picture of 16 colours as a DOS paint program would have saved it. Its pixels are
# taller than wide, so the sun is drawn as an ellipse that a 4:3 screen shows round.
# Usage: make-demo-picture.sh [OUT]   (the generated file is committed; run this after a change)
set -euo pipefail
out=${1:-"$(dirname "$0")/../examples/demo/PICTURE.PCX"}
gm convert -size 320x200 gradient:'#0000aa-#55ffff' \
  -fill '#ffff55' -draw 'ellipse 240,60 30,25 0,360' \
  -fill '#00aa00' -draw 'polygon 0,200 0,140 90,100 170,150 250,120 320,150 320,200' \
  -fill '#aa5500' -draw 'rectangle 60,150 110,185' \
  -fill '#aa0000' -draw 'polygon 55,150 85,125 115,150' \
  -fill '#ffffff' -draw 'rectangle 75,165 90,185' \
  -colors 16 +dither "PCX:$out"
