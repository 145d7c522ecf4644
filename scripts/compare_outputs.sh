#!/bin/sh
# Runs two builds of pitchgrid-render over a table of settings, each in a folder of its own with
# the chart's date fixed, and compares every file they write, and what they print, byte for byte.
# Usage: scripts/compare_outputs.sh OLD_PITCHGRID_RENDER NEW_PITCHGRID_RENDER
# Prints one line per setting (same, or what differs) and exits 1 where any differs.
set -u
old=$(realpath "$1")
new=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1797120000
status=0

# name|arguments (the outputs named in the current folder)
cases='default|
dpi 720|--dpi 720
dpi 600|--dpi 600
dpi 2400|--dpi 2400 --lpi 60 --step 0.05
2880x1440|--dpi 2880x1440
horizontal|--orientation horizontal
horizontal 2880x1440|--orientation horizontal --dpi 2880x1440
caption|--caption
caption en|--caption --chart-language en
label every strip|--label-every-strip
chart language en|--chart-language en
deflate|--compress deflate -o chart.tiff
g4 horizontal|--compress g4 --orientation horizontal -o chart.tiff
pdf alone|--pdf chart.pdf
pdf and tiff|--pdf chart.pdf -o chart.tiff --dpi 600
preview|--preview preview.png
preview grey|--preview preview.png --preview-grey --orientation horizontal
view png|--view view.png
view gif|--view view.gif --view-lpi 75.3
report|--report report.json
everything|-o c.tiff --pdf c.pdf --preview p.png --preview-grey --view v.gif --report r.json --caption --label-every-strip --strip-height 1 --width 10 --height 12
strip height|--strip-height 1 --height 20.5
to standard output|-o - --report r.json
refused view name|--view view.jpg
refused strip height|--strip-height 7
refused dpi|--dpi 2880x
refused grey|--preview-grey
refused width|--width 2l
refused zero width|--width 0'

printf '%-22s %s\n' "setting" "result"
echo "$cases" | while IFS='|' read -r name args; do
  for side in old new; do
    dir="$work/$side"
    rm -rf "$dir" && mkdir -p "$dir"
    program=$old
    [ "$side" = new ] && program=$new
    # shellcheck disable=SC2086
    (cd "$dir" && "$program" $args >stdout.out 2>stderr.out; echo $? >status.out)
  done
  if diff -r "$work/old" "$work/new" >/dev/null; then
    files=$(ls "$work/new" | grep -v '\.out$' | tr '\n' ' ')
    printf '%-22s same (%s; %s bytes)\n' "$name" "${files:-no file}" "$(cat "$work"/new/* | wc -c)"
  else
    printf '%-22s DIFFERS: %s\n' "$name" "$(diff -rq "$work/old" "$work/new" | tr '\n' ' ')"
    echo 1 >"$work/failed"
  fi
done
[ -e "$work/failed" ] && status=1
exit $status
