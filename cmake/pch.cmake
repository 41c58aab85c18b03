# Precompiled headers for the presets' debug and sanitizer builds, where every file pays several
# seconds to parse the same third-party and standard headers. One header serves the product's
# targets and one the tests (GoogleTest's): each is made once and reused by every target. Only
# headers from outside this project go in, and a packager's build makes none, so a file that
# forgets an #include still fails there.
option(PREVIEW_PCH "precompile the third-party and standard headers once for all targets" OFF)
# A compiler cache (a compiler launcher) replays whole compiles, which pays more; ccache declines
# every compile that uses a precompiled header unless its sloppiness allows it.
if(PREVIEW_PCH AND CMAKE_CXX_COMPILER_LAUNCHER)
  message(STATUS "no precompiled headers: compiling through ${CMAKE_CXX_COMPILER_LAUNCHER}")
  set(PREVIEW_PCH OFF)
endif()
if(NOT PREVIEW_PCH)
  return()
endif()

# GCC takes a precompiled header only where every macro it saw is set as it was then; so that
# one header serves every target, the macros Asio and the standard library read are set alike.
add_compile_definitions(BOOST_ASIO_NO_DEPRECATED)
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-pthread>)

find_package(Boost 1.81 REQUIRED CONFIG)
set(PREVIEW_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <expected> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set>
  <string> <string_view> <system_error> <thread> <utility> <vector>
  <nlohmann/json.hpp>
  <boost/asio/any_completion_handler.hpp> <boost/asio/any_io_executor.hpp>
  <boost/asio/as_tuple.hpp> <boost/asio/associated_cancellation_slot.hpp>
  <boost/asio/associated_executor.hpp> <boost/asio/async_result.hpp>
  <boost/asio/awaitable.hpp> <boost/asio/cancellation_type.hpp> <boost/asio/co_spawn.hpp>
  <boost/asio/deferred.hpp> <boost/asio/detached.hpp> <boost/asio/error.hpp>
  <boost/asio/execution.hpp> <boost/asio/execution_context.hpp>
  <boost/asio/executor_work_guard.hpp> <boost/asio/experimental/parallel_group.hpp>
  <boost/asio/io_context.hpp> <boost/asio/post.hpp> <boost/asio/prefer.hpp>
  <boost/asio/query.hpp> <boost/asio/require.hpp> <boost/asio/steady_timer.hpp>
  <boost/asio/strand.hpp> <boost/asio/this_coro.hpp> <boost/asio/use_awaitable.hpp>)

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/pch.cpp CONTENT "// only its precompiled header\n")
add_library(preview_pch OBJECT ${CMAKE_BINARY_DIR}/generated/pch.cpp)
target_link_libraries(preview_pch PRIVATE Boost::headers nlohmann_json::nlohmann_json)
target_precompile_headers(preview_pch PRIVATE ${PREVIEW_PCH_HEADERS})

add_library(preview_test_pch OBJECT ${CMAKE_BINARY_DIR}/generated/pch.cpp)
target_link_libraries(preview_test_pch
  PRIVATE Boost::headers nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
target_precompile_headers(preview_test_pch PRIVATE ${PREVIEW_PCH_HEADERS}
  <gtest/gtest.h> <gmock/gmock.h>)

# Whether TARGET links, itself or through the libraries it links, one of the libraries in ARGN.
function(preview_links_any target out)
  set(seen ${target})
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST ARGN AND NOT current STREQUAL target)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    set(links "")
    get_target_property(imported ${current} IMPORTED)
    if(NOT imported)
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(TARGET ${link} AND NOT link IN_LIST seen)
        list(APPEND seen ${link})
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Every test in DIR and below reuses the tests' header (where it links GoogleTest itself, which
# defines its GTEST_ macros), every other C++ target that reaches Asio or JSON the product's:
# loading one costs about two seconds a file, more than the rest would save.
function(preview_use_pch dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR target MATCHES "^preview(_test)?_pch$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    get_target_property(libraries ${target} LINK_LIBRARIES)
    preview_links_any(${target} heavy runtime nlohmann_json::nlohmann_json Boost::headers)
    if(NOT sources)
      continue()
    elseif(libraries MATCHES "GTest::")
      target_precompile_headers(${target} REUSE_FROM preview_test_pch)
    elseif(heavy)
      target_precompile_headers(${target} REUSE_FROM preview_pch)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    preview_use_pch(${subdir})
  endforeach()
endfunction()

# The header is forced into each command, which tools reading the compilation database (the
# include cleaner, clangd) must not see: clang cannot read GCC's precompiled form, and it would
# parse the header in full for every file. Each build takes it out of the database again.
add_custom_target(preview_pch_database ALL
  COMMAND ${CMAKE_COMMAND} -DDATABASE=${CMAKE_BINARY_DIR}/compile_commands.json
          -P ${CMAKE_CURRENT_LIST_DIR}/pch_database.cmake
  COMMENT "Leaving the precompiled headers out of the compilation database" VERBATIM)
