#!/usr/bin/env bash
# Makes the application's sample media with ffmpeg (lavfi sources, nothing downloaded).
#   make_sample.sh <output folder>
# clip.mkv      8 s: one video, three audio tracks (languages and titles), one subtitle track
# sample.srt    an external subtitle file
# backdrop.png  the image behind the video; logo.png  the control bar's logo
set -euo pipefail
out=${1:?output folder}
mkdir -p "$out"
tmp=$(mktemp -d "$out/.make.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

cat > "$tmp/inner.srt" <<'SRT'
1
00:00:00,500 --> 00:00:03,500
Sample clip

2
00:00:04,000 --> 00:00:07,500
Three audio tracks, one subtitle track
SRT

cat > "$tmp/sample.srt" <<'SRT'
1
00:00:00,000 --> 00:00:08,000
External subtitle
SRT

ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=8" \
   -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=8" \
   -f lavfi -i "sine=frequency=660:sample_rate=48000:duration=8" \
   -f lavfi -i "sine=frequency=880:sample_rate=48000:duration=8" \
   -i "$tmp/inner.srt" \
   -map 0:v -map 1:a -map 2:a -map 3:a -map 4:s \
   -c:v mpeg4 -q:v 5 -c:a aac -b:a 64k -c:s srt \
   -metadata:s:a:0 language=eng -metadata:s:a:0 title=English \
   -metadata:s:a:1 language=ger -metadata:s:a:1 title=Deutsch \
   -metadata:s:a:2 language=fre -metadata:s:a:2 title=Commentaire \
   -metadata:s:s:0 language=eng -metadata:s:s:0 title=English \
   "$tmp/clip.mkv"
ff -f lavfi -i "gradients=size=640x360:duration=1" -frames:v 1 "$tmp/backdrop.png"
ff -f lavfi -i "color=c=orange:size=96x32:duration=1" -frames:v 1 "$tmp/logo.png"

for f in clip.mkv sample.srt backdrop.png logo.png; do mv "$tmp/$f" "$out/$f"; done
