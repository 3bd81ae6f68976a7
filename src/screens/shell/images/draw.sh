#!/bin/sh
# Draws the shell's pictures (draw.c, with Cairo and libjpeg) into this folder and writes
# ../ShellPictures.cpp, which carries them inside the program.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cc -O2 -Wall -o "$tmp/draw" "$here/draw.c" $(pkg-config --cflags --libs cairo libjpeg) -lm
"$tmp/draw" "$here"

out="$here/../ShellPictures.cpp"
{
  echo "// Written by images/draw.sh from the pictures in images/."
  echo "// clang-format off"
  echo "#include \"screens/shell/ShellPictures.h\""
  echo
  echo "namespace {"
  for f in tables openbills inventory invoice01 invoice05 invoice04 pricecheck; do
    echo
    echo "const unsigned char k_${f}[] = {"
    xxd -i < "$here/$f.png"
    echo "};"
  done
  for f in login setting; do
    echo
    echo "const unsigned char k_${f}[] = {"
    xxd -i < "$here/$f.jpg"
    echo "};"
  done
  echo
  echo "std::string_view View(const unsigned char* p, size_t n) {"
  echo "  return {reinterpret_cast<const char*>(p), n};"
  echo "}"
  echo
  echo "}  // namespace"
  echo
  echo "std::string_view ShellPicture(std::string_view name) {"
  for f in tables openbills inventory invoice01 invoice05 invoice04 pricecheck login setting; do
    echo "  if (name == \"$f\") return View(k_${f}, sizeof k_${f});"
  done
  echo "  return {};"
  echo "}"
} > "$out"
