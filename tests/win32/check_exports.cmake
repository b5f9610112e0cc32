# A MEX module may export mexFunction and nothing else: MATLAB finds the block
# by that name, and any other export could clash with another MEX file's.
#   cmake -DOBJDUMP=<cross objdump> -DMODULE=<module> -P check_exports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed (${status})")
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
message(STATUS "${MODULE} exports mexFunction alone")
