# The scripted receive harness runs an input in a few microseconds, so its
# instrumentation is most of what it costs. In the fuzz build it therefore
# fuzzes a copy of the receive path built lighter, and an ASan twin replays
# everything that the copy keeps (./run does that after each run):
#   scripted_receive_fuzz       UBSan; coverage feedback for net/ and records/
#                               only, not for the harness and its scripted peer;
#                               the receive loop without comparison tracing
#                               and pointer-overflow checks, whose calls per
#                               byte of a moved partial message were over half
#                               the run time (ASan's twin still has them).
#   scripted_receive_fuzz-asan  the harness as every other fuzzer is built
#                               (ASan and UBSan); replays, does not fuzz.
# The corpus replay suite of the sanitizer build runs the committed corpus
# under ASan too.

# Every source of the given targets, as absolute paths.
function(wenlox_sources_of out)
  set(all)
  foreach(target ${ARGN})
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      if(NOT IS_ABSOLUTE ${source})
        set(source ${dir}/${source})
      endif()
      list(APPEND all ${source})
    endforeach()
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Drops AddressSanitizer from a target's compile and link options (taken over
# from the folder), keeping every other sanitizer.
function(wenlox_without_asan target)
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${target} ${property})
    if(options)
      list(TRANSFORM options REPLACE "^(-fsanitize=.*)address,(.*)$" "\\1\\2")
      list(TRANSFORM options REPLACE "^-fsanitize=address$" "")
      if(options MATCHES "sanitize=[^;]*address")
        message(FATAL_ERROR "${target}: ASan is still among its ${property}: ${options}")
      endif()
      set_property(TARGET ${target} PROPERTY ${property} ${options})
    endif()
  endforeach()
endfunction()

# The ASan twin: the harness exactly as wenlox_add_fuzzer built it.
add_executable(scripted_receive_fuzz-asan scripted_receive_fuzz.cpp)
target_link_libraries(scripted_receive_fuzz-asan PRIVATE wenlox_test_scripted_peer)
target_link_options(scripted_receive_fuzz-asan PRIVATE -fsanitize=fuzzer)
wenlox_warnings(scripted_receive_fuzz-asan)
add_dependencies(fuzzers scripted_receive_fuzz-asan)

# The light copy of the receive path. net/ and records/ stay C++11.
wenlox_sources_of(light_net_sources wenlox_net wenlox_records wenlox_exception)
add_library(wenlox_light_receive_path STATIC ${light_net_sources})
target_include_directories(wenlox_light_receive_path PUBLIC ${PROJECT_SOURCE_DIR})
wenlox_cxx11(wenlox_light_receive_path)
wenlox_without_asan(wenlox_light_receive_path)
# Source properties hold for this folder's targets only: net/'s own build of
# the file keeps all of its instrumentation.
set_source_files_properties(${PROJECT_SOURCE_DIR}/net/SimProtocolReceive.cpp PROPERTIES
  COMPILE_OPTIONS "-fno-sanitize-coverage=trace-cmp;-fno-sanitize=pointer-overflow")

add_library(wenlox_light_scripted_peer STATIC ${PROJECT_SOURCE_DIR}/tests/support/ScriptedPeer.cpp)
target_link_libraries(wenlox_light_scripted_peer PUBLIC wenlox_light_receive_path)
target_compile_options(wenlox_light_scripted_peer PRIVATE -fno-sanitize=fuzzer-no-link)
wenlox_warnings(wenlox_light_scripted_peer)
wenlox_without_asan(wenlox_light_scripted_peer)

# The fuzzer itself: wenlox_add_fuzzer made it; it now links the light copy.
set_property(TARGET scripted_receive_fuzz PROPERTY LINK_LIBRARIES wenlox_light_scripted_peer)
target_compile_options(scripted_receive_fuzz PRIVATE -fno-sanitize=fuzzer-no-link)
wenlox_without_asan(scripted_receive_fuzz)
