# The version of this build, set once by project(VERSION) in the top CMakeLists.txt.
# In a git checkout the commit is added as build metadata (0.2.0+820398f, with
# -dirty for uncommitted changes; a build of the commit tagged v0.2.0 is plain
# 0.2.0), so that a recording or a bug report names exactly what produced it.
#
# WENLOX_VERSION      the full version, as the tools print it
# wenlox/Version.h    the same as a define, for every target (generated)

set(WENLOX_VERSION ${PROJECT_VERSION})
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} describe --tags --always --dirty
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE wenlox_git_description
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE wenlox_git_status
    ERROR_QUIET)
  if(wenlox_git_status EQUAL 0 AND NOT wenlox_git_description STREQUAL "v${PROJECT_VERSION}")
    set(WENLOX_VERSION "${PROJECT_VERSION}+${wenlox_git_description}")
  endif()
  # A commit, checkout or merge moves HEAD and writes its log: configure again then,
  # so that the version never names a commit the build has left.
  execute_process(
    COMMAND ${GIT_EXECUTABLE} rev-parse --git-path logs/HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE wenlox_git_head_log
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE wenlox_git_status
    ERROR_QUIET)
  if(wenlox_git_status EQUAL 0)
    get_filename_component(wenlox_git_head_log ${wenlox_git_head_log} ABSOLUTE
                           BASE_DIR ${PROJECT_SOURCE_DIR})
    if(EXISTS ${wenlox_git_head_log})
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND
                   PROPERTY CMAKE_CONFIGURE_DEPENDS ${wenlox_git_head_log})
    endif()
  endif()
endif()
message(STATUS "wenlox version ${WENLOX_VERSION}")

# configure_file rewrites the header only when the version changed, so only the
# few files that include it are compiled again.
set(WENLOX_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in
               ${WENLOX_GENERATED_INCLUDE_DIR}/wenlox/Version.h @ONLY)
include_directories(${WENLOX_GENERATED_INCLUDE_DIR})
