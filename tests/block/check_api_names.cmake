# Every name a MEX module takes from its host must be a name of MATLAB's
# documented C API, or the module links here and fails to build against
# MATLAB's own headers and libraries.
#
#   cmake -DMODULE=<module> -DNAMES=<list file> -DSTAND_IN=<names>
#         (-DNM=<nm> | -DOBJDUMP=<objdump> -DHOST_DLL=<name>) [-DWITHOUT=<name>] -P check_api_names.cmake
#
# Natively the names are the module's undefined symbols that no versioned
# system library (C library, C++ run-time, GCC's support library) binds. In a
# Windows module they are the imports from HOST_DLL; the imports from Windows'
# own DLLs are checked by check_module.cmake. STAND_IN lists what the stand-in's
# simulink.c itself imports (MATLAB's simulink.c has its own inner names).
# WITHOUT drops one name from the list, so that a test can see the check fail.
cmake_minimum_required(VERSION 3.16)

file(STRINGS ${NAMES} lines)
set(documented)
foreach(line ${lines})
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line AND NOT line STREQUAL "${WITHOUT}")
    list(APPEND documented ${line})
  endif()
endforeach()

set(imported)
if(NM)
  execute_process(COMMAND ${NM} -D --undefined-only ${MODULE}
                  OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} -D --undefined-only ${MODULE} failed (${status})")
  endif()
  # "   U name" or "   U name@VERSION"; weak entries (w) are the toolchain's hooks.
  string(REGEX MATCHALL " U [^\n]+" entries "${dump}")
  foreach(entry ${entries})
    string(REGEX REPLACE "^ U " "" name "${entry}")
    if(NOT name MATCHES "@")
      list(APPEND imported ${name})
    endif()
  endforeach()
else()
  execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed (${status})")
  endif()
  # One block per DLL: "DLL Name: NAME", a heading, then "<hint> <name>" lines up to a blank line.
  string(TOLOWER "${HOST_DLL}" host_dll)
  string(REPLACE "\n" ";" dump_lines "${dump}")
  set(in_host FALSE)
  foreach(line ${dump_lines})
    if(line MATCHES "DLL Name: *([^ ]+)")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
      set(in_host FALSE)
      if(dll STREQUAL host_dll)
        set(in_host TRUE)
      endif()
    elseif(in_host AND line MATCHES "^[ \t]*[0-9a-fA-F]+[ \t]+[0-9]+[ \t]+([A-Za-z_][A-Za-z0-9_@]*)[ \t]*$")
      list(APPEND imported ${CMAKE_MATCH_1})
    elseif(in_host AND line MATCHES "^[ \t]*$")
      set(in_host FALSE)
    endif()
  endforeach()
endif()

if(NOT imported)
  message(FATAL_ERROR "${MODULE} imports nothing from its host: the listing was not understood")
endif()
set(strangers)
foreach(name ${imported})
  if(NOT name IN_LIST documented AND NOT name IN_LIST STAND_IN)
    list(APPEND strangers ${name})
  endif()
endforeach()
if(strangers)
  # One unwrapped line per name, which an error message would wrap.
  foreach(name ${strangers})
    message(STATUS "${MODULE} imports a name outside MATLAB's documented API: ${name}")
  endforeach()
  list(LENGTH strangers count)
  message(FATAL_ERROR "${MODULE}: ${count} imported names are not documented MATLAB API names")
endif()
list(LENGTH imported count)
message(STATUS "${MODULE}: all ${count} names it takes from the host are documented MATLAB API names")
