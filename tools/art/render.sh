#!/usr/bin/env bash
# Draws the game's images from the SVG templates in SRC (see SRC/README.md):
#   render.sh --rsvg PROGRAM --src SRC --out OUT --theme THEME [--logo FILE]
#   render.sh --rsvg PROGRAM --src SRC --out OUT --shared
# A theme run fills themed/ and pressable/ with the theme's palette column and writes
# OUT/images/THEME<name>.png (pressable ones also as THEME<name>over.png), and logo/logo.svg
# as OUT/FILE when --logo is given. A shared run writes shared/ as OUT/images/<name>.png.
# Every picture also gets "@2x" and "@4x" copies drawn at two and four times the size.
set -euo pipefail

rsvg= src= out= theme= logo= shared=0
while (($#)); do
  case $1 in
    --rsvg) rsvg=$2; shift 2 ;;
    --src) src=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --theme) theme=$2; shift 2 ;;
    --logo) logo=$2; shift 2 ;;
    --shared) shared=1; shift ;;
    *) echo "render.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [ -z "$rsvg" ] || [ -z "$src" ] || [ -z "$out" ] || { [ -z "$theme" ] && ((!shared)); }; then
  echo "usage: render.sh --rsvg PROGRAM --src SRC --out OUT (--theme THEME [--logo FILE] | --shared)" >&2
  exit 2
fi
mkdir -p "$out/images"

# Prints a sed script that puts the theme's values in place of the @key@ marks; with
# "over" as $1 the pressed values win where the palette gives them.
substitutions() {
  awk -v theme="$theme" -v over="$1" '
    /^[[:space:]]*(#|$)/ { next }
    !col {
      for (i = 2; i <= NF; i++) if ($i == theme) col = i
      if (!col) { print "render.sh: no column \"" theme "\" in the palette" > "/dev/stderr"; bad = 1; exit }
      next
    }
    { val[$1] = $col }
    END {
      if (bad) exit 2
      for (k in val) {
        if (k ~ /\.over$/) continue
        v = (over == "over" && ((k ".over") in val)) ? val[k ".over"] : val[k]
        printf "s|@%s@|%s|g\n", k, v
      }
    }' "$src/palette.txt"
}

# Fills one template ($1) with a sed script ($2) and draws it as $3.png, @2x and @4x.
draw() {
  local svg
  svg=$(sed -e "$2" "$1")
  if grep -qE '@[A-Za-z]+@' <<<"$svg"; then
    echo "render.sh: $1 uses a key the palette lacks: $(grep -oE '@[A-Za-z]+@' <<<"$svg" | sort -u | tr '\n' ' ')" >&2
    return 1
  fi
  local z suffix
  for z in 1 2 4; do
    case $z in 1) suffix= ;; *) suffix=@${z}x ;; esac
    "$rsvg" --zoom "$z" --output "$3$suffix.png" <<<"$svg"
  done
}

if ((shared)); then
  for f in "$src"/shared/*.svg; do
    draw "$f" "" "$out/images/$(basename "$f" .svg)"
  done
  exit 0
fi

up=$(substitutions up)
down=$(substitutions over)
for f in "$src"/themed/*.svg; do
  draw "$f" "$up" "$out/images/$theme$(basename "$f" .svg)"
done
for f in "$src"/pressable/*.svg; do
  name=$(basename "$f" .svg)
  draw "$f" "$up" "$out/images/$theme$name"
  draw "$f" "$down" "$out/images/$theme${name}over"
done
if [ -n "$logo" ]; then
  draw "$src/logo/logo.svg" "$up" "$out/${logo%.png}"
fi
