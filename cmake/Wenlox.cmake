# Build settings shared by every folder.

set(WENLOX_WARNINGS -Wall -Wextra -Werror)
# records/ and net/ also refuse implicit narrowing: a size, a count or a SOCKET (64 bits
# on 64-bit Windows, where long stays 32) must never lose bits unseen.
set(WENLOX_CONVERSION_WARNINGS -Wconversion)

# Sanitizers and fuzzing. Both apply to every target of the build, so that the
# libraries under test carry the same instrumentation as the suites that drive
# them (a MEX module that is dlopen'ed included: it links the sanitizer runtime
# of the executable that loads it).
set(WENLOX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
                           -fno-sanitize-recover=all)
if(WENLOX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "WENLOX_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  set(WENLOX_SANITIZE ON)
  # Coverage feedback for every library; the harnesses alone link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(WENLOX_SANITIZE)
  add_compile_options(${WENLOX_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

# A libFuzzer harness: SOURCES define LLVMFuzzerTestOneInput. In a fuzz build it
# becomes the fuzzer `name`; in every build it also becomes the GoogleTest suite
# `name_corpus_test`, which replays the committed corpus CORPUS (every input that
# ever failed is kept there), so the regressions run under gcc and its
# sanitizers too.
function(wenlox_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(WENLOX_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    wenlox_warnings(${name})
    if(NOT TARGET fuzzers)
      add_custom_target(fuzzers)
    endif()
    add_dependencies(fuzzers ${name})
  endif()
  if(WENLOX_TESTS)
    wenlox_add_gtest(${name}_corpus_test
      SOURCES ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/CorpusReplayTest.cpp
      LIBS ${ARG_LIBS})
    target_compile_definitions(${name}_corpus_test PRIVATE
      WENLOX_CORPUS_DIR="${ARG_CORPUS}")
  endif()
endfunction()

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

# The Windows builds run their programs under Wine, in a prefix of the build
# folder's own (a 64-bit prefix for the 64-bit build). WENLOX_WINE is the
# command line that runs one .exe there (for tests that start Windows programs
# themselves).
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(WENLOX_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(WENLOX_WINEARCH win64)
  else()
    set(WENLOX_WINEARCH win32)
  endif()
  set(WENLOX_WINE env WENLOX_WINEPREFIX=${WENLOX_WINEPREFIX} WENLOX_WINEARCH=${WENLOX_WINEARCH}
                  ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WENLOX_WINE})
endif()

# Debian's header-only libraries serve the cross build too, but their package
# files point at /usr/include, which would put glibc's headers before
# mingw-w64's. The cross build gets its own package files whose include folder
# holds only those libraries' headers.
function(wenlox_cross_header_package package target version)
  set(headers ${CMAKE_BINARY_DIR}/cross-headers)
  set(config ${CMAKE_BINARY_DIR}/cross-packages/${package})
  file(MAKE_DIRECTORY ${headers})
  foreach(dir ${ARGN})
    file(CREATE_LINK /usr/include/${dir} ${headers}/${dir} SYMBOLIC)
  endforeach()
  file(WRITE ${config}/${package}Config.cmake
    "if(NOT TARGET ${target})\n"
    "  add_library(${target} INTERFACE IMPORTED)\n"
    "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${headers})\n"
    "endif()\n")
  file(WRITE ${config}/${package}ConfigVersion.cmake
    "set(PACKAGE_VERSION ${version})\n"
    "if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)\n"
    "  set(PACKAGE_VERSION_COMPATIBLE FALSE)\n"
    "else()\n"
    "  set(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
    "endif()\n")
  set(${package}_DIR ${config} CACHE PATH "" FORCE)
endfunction()

function(wenlox_debian_package_version package result)
  file(STRINGS /usr/share/cmake/${package}/${package}ConfigVersion.cmake line
       REGEX "set\\(PACKAGE_VERSION \"")
  string(REGEX REPLACE ".*\"(.*)\".*" "\\1" version "${line}")
  set(${result} ${version} PARENT_SCOPE)
endfunction()

if(CMAKE_CROSSCOMPILING AND WIN32)
  if(EXISTS /usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake)
    wenlox_debian_package_version(nlohmann_json version)
    wenlox_cross_header_package(nlohmann_json nlohmann_json::nlohmann_json ${version} nlohmann)
  endif()
  if(EXISTS /usr/share/cmake/CLI11/CLI11ConfigVersion.cmake)
    wenlox_debian_package_version(CLI11 version)
    wenlox_cross_header_package(CLI11 CLI11::CLI11 ${version} CLI)
  endif()
  # As natively, where /usr/include is always searched, a target finds these
  # headers whether or not it names the package.
  include_directories(SYSTEM ${CMAKE_BINARY_DIR}/cross-headers)
  if(EXISTS /usr/include/boost/version.hpp)
    file(STRINGS /usr/include/boost/version.hpp line REGEX "define BOOST_VERSION ")
    string(REGEX REPLACE ".* ([0-9]+)$" "\\1" number "${line}")
    math(EXPR major "${number} / 100000")
    math(EXPR minor "${number} / 100 % 1000")
    math(EXPR patch "${number} % 100")
    wenlox_cross_header_package(Boost Boost::headers ${major}.${minor}.${patch} boost)
  endif()
endif()

# Before the first Windows suite starts: the prefix exists and one wineserver
# is up for the whole run (ctest starts suites in parallel).
function(wenlox_require_wine test)
  if(NOT WENLOX_WINE)
    return()
  endif()
  get_property(defined GLOBAL PROPERTY WENLOX_WINE_FIXTURE)
  if(NOT defined)
    set_property(GLOBAL PROPERTY WENLOX_WINE_FIXTURE ON)
    add_test(NAME wenlox_wine_prefix COMMAND ${WENLOX_WINE} --prepare)
    set_tests_properties(wenlox_wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 120)
  endif()
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED wine)
endfunction()

# One executable per suite, registered with CTest as one test, so that every
# suite prints its own closing summary. Every suite may use the shared helpers
# of tests/support.
function(wenlox_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} wenlox_test_support GTest::gtest_main)
  wenlox_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  wenlox_require_wine(${name})
endfunction()
