# The build identifier: PREVIEW_BUILD_ID when given, else `git describe --always --dirty` of the
# source at configure time, else "unknown" (a source tree without git). Sets
# PREVIEW_BUILD_ID_TEXT. It lands in a C++ string literal, so only plain characters pass.

set(PREVIEW_BUILD_ID_FALLBACK "unknown")

if(NOT PREVIEW_BUILD_ID STREQUAL "")
  set(PREVIEW_BUILD_ID_TEXT "${PREVIEW_BUILD_ID}")
else()
  set(PREVIEW_BUILD_ID_TEXT "${PREVIEW_BUILD_ID_FALLBACK}")
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} describe --always --dirty
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE described
      OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status
      ERROR_QUIET)
    if(status EQUAL 0 AND described)
      set(PREVIEW_BUILD_ID_TEXT "${described}")
      # Configure again when HEAD moves (a commit, a checkout), so the identifier follows it.
      execute_process(
        COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path logs/HEAD
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE head_log
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status
        ERROR_QUIET)
      if(status EQUAL 0 AND EXISTS "${head_log}")
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
          "${head_log}")
      endif()
    endif()
  endif()
endif()

if(NOT PREVIEW_BUILD_ID_TEXT MATCHES "^[A-Za-z0-9._+-]+$")
  message(FATAL_ERROR "the build identifier \"${PREVIEW_BUILD_ID_TEXT}\" may hold only letters, "
    "digits and . _ + -; give one with -DPREVIEW_BUILD_ID=...")
endif()
message(STATUS "Build identifier: ${PREVIEW_BUILD_ID_TEXT}")
