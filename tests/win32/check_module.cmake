# What a MEX module shows the loader: it exports mexFunction and nothing else
# (MATLAB finds the block by that name, and any other export could clash with
# another MEX file's), and it imports only from Windows' own DLLs, Winsock and
# the host's library (the C++ run-time is linked in, so MATLAB needs no MinGW
# DLLs beside it).
# The module is a PE32 DLL for the 32-bit build (BUILD win32) and a PE32+ one for x86-64
# (win64), as 32-bit and 64-bit MATLAB load.
#   cmake -DOBJDUMP=<cross objdump> -DMODULE=<module> -DHOST_DLL=<name> -DBUILD=<win32|win64>
#         -P check_module.cmake
cmake_minimum_required(VERSION 3.16)

execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed (${status})")
endif()

if(BUILD STREQUAL win64)
  set(format "file format pei-x86-64")
else()
  set(format "file format pei-i386")
endif()
string(FIND "${dump}" "${format}" found)
if(found EQUAL -1)
  string(REGEX MATCH "file format [^\n]+" actual "${dump}")
  message(FATAL_ERROR "${MODULE} is not a ${BUILD} module: ${actual}, expected ${format}")
endif()

# objdump lists the exported names under this heading, one "[ n] name" a line,
# up to the next blank line.
set(heading "[Ordinal/Name Pointer] Table")
string(FIND "${dump}" "${heading}" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${MODULE} has no export table")
endif()
string(SUBSTRING "${dump}" ${start} -1 table)
string(FIND "${table}" "\n\n" end)
if(NOT end EQUAL -1)
  string(SUBSTRING "${table}" 0 ${end} table)
endif()
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
set(names)
foreach(entry ${entries})
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
  list(APPEND names ${name})
endforeach()
if(NOT names STREQUAL "mexFunction")
  message(FATAL_ERROR "${MODULE} exports [${names}]; expected mexFunction alone")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
string(TOLOWER "kernel32.dll;msvcrt.dll;ws2_32.dll;wsock32.dll;${HOST_DLL}" allowed)
foreach(import ${imports})
  string(REGEX REPLACE "^DLL Name: *" "" dll "${import}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST allowed)
    message(FATAL_ERROR "${MODULE} needs ${dll}, which a MATLAB installation does not have")
  endif()
endforeach()
message(STATUS "${MODULE} exports mexFunction alone and imports only from system DLLs")
