# Build settings shared by every folder.

set(WENLOX_WARNINGS -Wall -Wextra -Werror)

if(WENLOX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every target of the project gets the warnings as errors.
function(wenlox_warnings target)
  target_compile_options(${target} PRIVATE ${WENLOX_WARNINGS})
endfunction()

# records/, net/ and block/ must build as strict C++11.
function(wenlox_cxx11 target)
  set_target_properties(${target} PROPERTIES CXX_STANDARD 11 CXX_STANDARD_REQUIRED ON
                                             CXX_EXTENSIONS OFF)
  target_compile_options(${target} PRIVATE ${WENLOX_WARNINGS} -pedantic)
endfunction()

# GoogleTest: Debian's prebuilt libraries natively; built from Debian's sources
# when cross compiling.
if(WENLOX_TESTS AND NOT TARGET GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gmock ALIAS gmock)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

# One executable per suite, registered with CTest as one test, so that every
# suite prints its own closing summary.
function(wenlox_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  wenlox_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
