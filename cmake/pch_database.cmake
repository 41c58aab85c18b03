# Takes the forced precompiled headers out of the compilation database DATABASE.
if(NOT EXISTS "${DATABASE}")
  return()
endif()
file(READ "${DATABASE}" commands)
string(REGEX REPLACE " -Winvalid-pch -include [^ \"]*/cmake_pch\\.hxx" "" stripped "${commands}")
if(NOT stripped STREQUAL commands)
  file(WRITE "${DATABASE}" "${stripped}")
endif()
