# Writes a C++ source that carries the pictures of a folder (every .png and .jpg) as byte
# arrays and answers them by file name without extension:
#   cmake -DDIR=<folder> -DOUT=<file.cpp> -DFUNCTION=<name> -DHEADER=<header> -P EmbedPictures.cmake
# The file is replaced only when its text changes, so an unchanged picture rebuilds nothing.
file(GLOB files "${DIR}/*.png" "${DIR}/*.jpg")
list(SORT files)
set(arrays "")
set(lookups "")
foreach(f IN LISTS files)
  get_filename_component(name "${f}" NAME_WE)
  string(MAKE_C_IDENTIFIER "${name}" id)
  file(READ "${f}" hex HEX)
  if(hex STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of 32 bytes keep compiler messages readable.
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "\nconst unsigned char k_${id}[] = {\n${bytes}\n};\n")
  string(APPEND lookups "  if (name == \"${name}\") return View(k_${id}, sizeof k_${id});\n")
endforeach()
set(text "// Written by the build (cmake/EmbedPictures.cmake) from a folder of pictures.
#include \"${HEADER}\"

namespace {
${arrays}
[[maybe_unused]] std::string_view View(const unsigned char* p, size_t n) {
  return {reinterpret_cast<const char*>(p), n};
}

}  // namespace

std::string_view ${FUNCTION}(std::string_view name) {
${lookups}  (void)name;
  return {};
}
")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
