#!/bin/sh
# Draws the pictures of one screen folder: builds <screen>/images/draw.c (Cairo, libjpeg) and
# runs it into that folder. The pictures are committed; the build carries them into the
# program (servanto_pictures in CMakeLists.txt).
#   src/screens/draw.sh shell
set -eu
here=$(cd "$(dirname "$0")" && pwd)
images="$here/${1:?usage: draw.sh <screen folder>}/images"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cc -O2 -Wall -o "$tmp/draw" "$images/draw.c" $(pkg-config --cflags --libs cairo libjpeg) -lm
"$tmp/draw" "$images"
