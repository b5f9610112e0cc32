# What the packages carry for the people who use the tools, beside the binaries: the README
# as the full manual, a man page for each tool made from its --help at build time
# (help2man), and bash completion. Included before wenlox_packages(), which fills the
# package README with the WENLOX_README_* texts set here.

if(WIN32)
  set(WENLOX_README_EXAMPLES_DIR examples)
  set(WENLOX_README_MANUAL_NOTE " (beside this file)")
  set(WENLOX_README_MAN_NOTE "")
else()
  set(WENLOX_README_EXAMPLES_DIR /usr/share/doc/wenlox/examples)
  set(WENLOX_README_MANUAL_NOTE " (in /usr/share/doc/wenlox)")
  set(WENLOX_README_MAN_NOTE
      "\nEach tool has a man page (man wenlox-sim), and bash completes their options.")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${WENLOX_INSTALL_DOC})

set(wenlox_tool_summaries
  "wenlox-sim=run a model file of wenlox blocks without MATLAB"
  "wenlox-recv=receive, print and record the stream of a simulation, and show it live"
  "wenlox-play=send a recording again, or play it into the live view"
  "wenlox-convert=convert, cut and summarise recordings (.rec and .mcap)")

# The pages come from running the tools, which a cross build cannot do.
find_program(WENLOX_HELP2MAN help2man)
find_program(WENLOX_GZIP gzip)
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  if(WENLOX_HELP2MAN AND WENLOX_GZIP)
    set(wenlox_man_pages)
    foreach(entry IN LISTS wenlox_tool_summaries)
      string(REGEX REPLACE "=.*" "" tool "${entry}")
      string(REGEX REPLACE "^[^=]*=" "" summary "${entry}")
      if(NOT TARGET ${tool})
        continue()
      endif()
      set(page ${CMAKE_BINARY_DIR}/man/${tool}.1)
      add_custom_command(OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${WENLOX_HELP2MAN} --no-info --section=1 --name=${summary}
                --output=${page} $<TARGET_FILE:${tool}>
        COMMAND ${WENLOX_GZIP} -9nf ${page}
        DEPENDS ${tool}
        COMMENT "Man page of ${tool} from its --help"
        VERBATIM)
      list(APPEND wenlox_man_pages ${page}.gz)
      install(FILES ${page}.gz DESTINATION share/man/man1)
    endforeach()
    add_custom_target(wenlox_man_pages ALL DEPENDS ${wenlox_man_pages})
  else()
    message(STATUS "help2man or gzip not found: no man pages (Debian package help2man)")
  endif()
  foreach(entry IN LISTS wenlox_tool_summaries)
    string(REGEX REPLACE "=.*" "" tool "${entry}")
    install(FILES ${WENLOX_PACKAGING_DIR}/completion/wenlox.bash
            DESTINATION share/bash-completion/completions RENAME ${tool})
  endforeach()
endif()
