# Writes OUT, a C++ source holding every file under DIR as a byte array with its path and
# content type, reached through the function preview::shell::embedded::NAME().
# It runs at build time because the page build names its files by their content hash.
cmake_minimum_required(VERSION 3.25)

foreach(var DIR OUT NAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed: ${var} is not set")
  endif()
endforeach()

get_filename_component(DIR "${DIR}" ABSOLUTE)
file(GLOB_RECURSE files RELATIVE "${DIR}" LIST_DIRECTORIES false "${DIR}/*")
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "embed: there are no files in ${DIR}")
endif()

# Nothing to do when the files are the same as last time.
set(manifest "")
foreach(file IN LISTS files)
  file(SHA256 "${DIR}/${file}" sum)
  string(APPEND manifest "${file} ${sum}\n")
endforeach()
if(EXISTS "${OUT}" AND EXISTS "${OUT}.manifest")
  file(READ "${OUT}.manifest" previous)
  if(previous STREQUAL manifest)
    return()
  endif()
endif()

set(type_html "text/html; charset=utf-8")
set(type_js "text/javascript; charset=utf-8")
set(type_mjs "text/javascript; charset=utf-8")
set(type_css "text/css; charset=utf-8")
set(type_json "application/json")
set(type_map "application/json")
set(type_txt "text/plain; charset=utf-8")
set(type_svg "image/svg+xml")
set(type_png "image/png")
set(type_jpg "image/jpeg")
set(type_jpeg "image/jpeg")
set(type_gif "image/gif")
set(type_webp "image/webp")
set(type_ico "image/x-icon")
set(type_woff2 "font/woff2")
set(type_woff "font/woff")
set(type_ttf "font/ttf")
set(type_wasm "application/wasm")

set(arrays "")
set(rows "")
set(index 0)
foreach(file IN LISTS files)
  get_filename_component(ext "${file}" LAST_EXT)
  string(SUBSTRING "${ext}" 1 -1 ext)
  string(TOLOWER "${ext}" ext)
  if(ext STREQUAL "" OR NOT DEFINED type_${ext})
    message(FATAL_ERROR "embed: no content type is known for ${DIR}/${file}")
  endif()
  set(type "${type_${ext}}")

  file(READ "${DIR}/${file}" hex HEX)
  if(hex STREQUAL "")
    string(APPEND rows "    {\"/${file}\", \"${type}\", {}},\n")
  else()
    string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
    string(APPEND arrays "const std::uint8_t file_${index}[] = {${bytes}};\n")
    string(APPEND rows "    {\"/${file}\", \"${type}\", {file_${index}, sizeof file_${index}}},\n")
  endif()
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUT}.tmp"
  "// Generated at build time from ${DIR}; do not edit.\n"
  "#include \"preview/shell/assets.hpp\"\n\n"
  "namespace {\n${arrays}\n"
  "constexpr preview::shell::Asset table[] = {\n${rows}};\n"
  "}  // namespace\n\n"
  "namespace preview::shell::embedded {\n"
  "Assets ${NAME}() { return table; }\n"
  "}  // namespace preview::shell::embedded\n")
file(RENAME "${OUT}.tmp" "${OUT}")
file(WRITE "${OUT}.manifest" "${manifest}")
