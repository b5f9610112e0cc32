# What a user installs, and the packages CPack makes of it.
#
# The folders' CMakeLists.txt install their targets into the WENLOX_INSTALL_*
# folders below. Two layouts:
#   Windows  one folder: wenlox.mexw32 (wenlox.mexw64), the tools and the host DLL side by side at
#            the top, the page in web/ beside the receiver (Windows finds a
#            program's DLLs beside it, and the receiver its page), the block's
#            sources for MATLAB's mex in source/.
#   Linux    bin/, lib/ (the host library; the MEX module in lib/wenlox/),
#            share/wenlox/web, share/wenlox/source, share/doc/wenlox; the tools
#            find the host library through RPATH $ORIGIN/../lib and the page at
#            ../share/wenlox/web.
# Packages: wenlox-VERSION-win32.zip, wenlox-VERSION-win64.zip;
# wenlox-VERSION-linux-x86_64.tar.gz and a .deb.
# The layout is set before the folders are added; wenlox_packages(), called after
# them, adds the texts and sets CPack up for the tools that were built.

if(WIN32)
  set(WENLOX_INSTALL_BIN .)
  set(WENLOX_INSTALL_LIB .)
  set(WENLOX_INSTALL_MODULE .)
  set(WENLOX_INSTALL_WEB web)
  set(WENLOX_INSTALL_DOC .)
  set(WENLOX_INSTALL_EXAMPLES examples)
  set(WENLOX_INSTALL_SOURCE source)
else()
  set(WENLOX_INSTALL_BIN bin)
  set(WENLOX_INSTALL_LIB lib)
  set(WENLOX_INSTALL_MODULE lib/wenlox)
  set(WENLOX_INSTALL_WEB share/wenlox/web)
  set(WENLOX_INSTALL_DOC share/doc/wenlox)
  set(WENLOX_INSTALL_EXAMPLES share/doc/wenlox/examples)
  set(WENLOX_INSTALL_SOURCE share/wenlox/source)
  # Targets created from here on find the host library from wherever the tree is
  # unpacked; the build tree keeps its own RPATH.
  set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib")
endif()

set(WENLOX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The words of the block's mex list (block/mex_sources.txt) for PLATFORM (linux or
# windows), in order: its sources and libraries. Sets RESULT to them.
function(wenlox_mex_list platform result)
  set(list ${PROJECT_SOURCE_DIR}/block/mex_sources.txt)
  file(STRINGS ${list} lines)
  set(words)
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT line MATCHES "^([a-z]+)[ \t]+([^ \t]+)[ \t]*$")
      message(FATAL_ERROR "${list}: a line is not PLATFORMS WORD: ${line}")
    endif()
    if(CMAKE_MATCH_1 STREQUAL every OR CMAKE_MATCH_1 STREQUAL platform)
      list(APPEND words ${CMAKE_MATCH_2})
    elseif(NOT CMAKE_MATCH_1 MATCHES "^(linux|windows)$")
      message(FATAL_ERROR "${list}: ${CMAKE_MATCH_2} is for ${CMAKE_MATCH_1}, which is neither every, linux nor windows")
    endif()
  endforeach()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  set(${result} ${words} PARENT_SCOPE)
endfunction()

# The mex command of the list's words for PLATFORM, as the README writes it: lines of at
# most 80 characters, each but the last ending in mex's continuation (...). Sets RESULT.
function(wenlox_mex_recipe platform result)
  wenlox_mex_list(${platform} words)
  set(text "mex -output wenlox")
  set(line "${text}")
  foreach(word ${words})
    string(LENGTH "${line} ${word} ..." width)
    if(width GREATER 80)
      string(APPEND text " ...\n    ${word}")
      set(line "    ${word}")
    else()
      string(APPEND text " ${word}")
      string(APPEND line " ${word}")
    endif()
  endforeach()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# What a MATLAB user builds the block from: the list's sources and the headers of ours
# that they include (the compiler's own list, so a new include is never left out), not
# the API headers in host/include, which MATLAB brings; with the list itself and
# wenlox_build.m, which reads it. Sets RESULT to the files, relative to the top folder.
function(wenlox_mex_sources platform result)
  wenlox_mex_list(${platform} words)
  list(FILTER words INCLUDE REGEX "\\.cpp$")
  set(sources ${words})
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -MM -DMATLAB_MEX_FILE -I host/include ${sources}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE rules ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the mex list's sources (${sources}) do not preprocess: ${errors}")
  endif()
  string(REGEX MATCHALL "[^ \t\n\\:]+\\.h" headers "${rules}")
  set(files ${sources} block/mex_sources.txt wenlox_build.m)
  foreach(header ${headers})
    get_filename_component(header ${header} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    file(RELATIVE_PATH header ${PROJECT_SOURCE_DIR} ${header})
    if(header MATCHES "^(block|records|net)/")
      list(APPEND files ${header})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  # Configured afresh when a file it compiles changes.
  list(TRANSFORM files PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE watched)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${watched})
  set(${result} ${files} PARENT_SCOPE)
endfunction()

# The block's sources and BUILD-WITH-MEX, the recipe of this platform with what to do
# around it.
function(wenlox_package_mex_recipe)
  if(WIN32)
    set(list_platform windows)
    set(WENLOX_MEX_SOURCE_DIR "the source folder beside this text")
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(WENLOX_MEX_PLATFORM "Windows, 64-bit MATLAB (win64)")
      set(WENLOX_MEX_COMPILER_NOTE "")
    else()
      set(WENLOX_MEX_PLATFORM "Windows, 32-bit MATLAB (win32)")
      set(WENLOX_MEX_COMPILER_NOTE
          "\nIf the compiler is MinGW-w64, add CXXFLAGS=\"$CXXFLAGS -msse2 -mfpmath=sse\" to\nthe command (wenlox_build does): the x87 unit's extended precision would\notherwise make time stamps and update rates differ from every other build.\n")
    endif()
  else()
    set(list_platform linux)
    set(WENLOX_MEX_PLATFORM "Linux (glnxa64)")
    set(WENLOX_MEX_SOURCE_DIR "/usr/share/wenlox/source (share/wenlox/source of the tarball)")
    set(WENLOX_MEX_COMPILER_NOTE "")
  endif()
  wenlox_mex_recipe(${list_platform} WENLOX_MEX_RECIPE)
  wenlox_mex_sources(${list_platform} files)
  if(WENLOX_TEXT_NEWLINES STREQUAL CRLF)
    # configure_file gives the template's lines the style, not those of what it puts in.
    string(REPLACE "\n" "\r\n" WENLOX_MEX_RECIPE "${WENLOX_MEX_RECIPE}")
    string(REPLACE "\n" "\r\n" WENLOX_MEX_COMPILER_NOTE "${WENLOX_MEX_COMPILER_NOTE}")
  endif()
  foreach(file ${files})
    get_filename_component(folder ${file} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${file} DESTINATION ${WENLOX_INSTALL_SOURCE}/${folder})
  endforeach()
  set(text ${CMAKE_BINARY_DIR}/packaging/BUILD-WITH-MEX${WENLOX_TEXT_SUFFIX})
  configure_file(${WENLOX_PACKAGING_DIR}/BUILD-WITH-MEX.in ${text} @ONLY
                 NEWLINE_STYLE ${WENLOX_TEXT_NEWLINES})
  install(FILES ${text} DESTINATION ${WENLOX_INSTALL_DOC})
endfunction()

function(wenlox_packages)

  # The package's README names the files of its own platform; on Windows the texts
  # get Windows' line ends and .txt names, so that a double click opens them.
  if(WIN32)
    set(WENLOX_README_EXE .exe)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(WENLOX_README_MODULE wenlox.mexw64)
    else()
      set(WENLOX_README_MODULE wenlox.mexw32)
    endif()
    set(WENLOX_README_MODULE_DIR "the folder this README is in")
    set(WENLOX_README_EXAMPLE examples\\demo.json)
    set(WENLOX_README_LAYOUT_NOTE "")
    set(WENLOX_README_SHELL "a command window opened in this folder")
    set(WENLOX_TEXT_SUFFIX .txt)
    set(WENLOX_TEXT_NEWLINES CRLF)
  else()
    set(WENLOX_README_EXE "")
    set(WENLOX_README_MODULE wenlox.mexa64)
    set(WENLOX_README_MODULE_DIR "lib/wenlox of the installation (/usr/lib/wenlox from the .deb)")
    set(WENLOX_README_EXAMPLE /usr/share/doc/wenlox/examples/demo.json)
    set(WENLOX_README_SHELL "a terminal")
    set(WENLOX_README_LAYOUT_NOTE
        "\nFrom the tarball, the tools are in its bin/ folder and the example in\nshare/doc/wenlox/examples/.\n")
    set(WENLOX_TEXT_SUFFIX "")
    set(WENLOX_TEXT_NEWLINES UNIX)
  endif()
  # wenlox-convert is built where its libraries are found.
  set(WENLOX_README_CONVERT "")
  set(WENLOX_DEB_CONVERT "")
  if(TARGET wenlox-convert)
    # A line of its own, ended as the text's platform ends lines: configure_file converts the
    # template's own lines, not line breaks inside a value.
    if(WIN32)
      set(line_end "\r\n")
    else()
      set(line_end "\n")
    endif()
    set(WENLOX_README_CONVERT
        "${line_end}  wenlox-convert${WENLOX_README_EXE}  converts, cuts and summarises recordings (.rec, .mcap)")
    set(WENLOX_DEB_CONVERT "\nwenlox-convert turns recordings into MCAP files and back.")
  endif()
  foreach(text README LICENSE THIRD-PARTY)
    set(source ${WENLOX_PACKAGING_DIR}/${text})
    if(EXISTS ${source}.in)
      set(source ${source}.in)
    endif()
    configure_file(${source} ${CMAKE_BINARY_DIR}/packaging/${text}${WENLOX_TEXT_SUFFIX} @ONLY
                   NEWLINE_STYLE ${WENLOX_TEXT_NEWLINES})
    install(FILES ${CMAKE_BINARY_DIR}/packaging/${text}${WENLOX_TEXT_SUFFIX}
            DESTINATION ${WENLOX_INSTALL_DOC})
  endforeach()
  if(NOT WIN32)
    install(FILES ${WENLOX_PACKAGING_DIR}/debian/copyright DESTINATION ${WENLOX_INSTALL_DOC})
  endif()
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${WENLOX_INSTALL_EXAMPLES})
  wenlox_package_mex_recipe()

  # What the binaries carry of others' code, with the notices their licences ask for.
  foreach(page_package three uplot)
    set(notice ${PROJECT_SOURCE_DIR}/node_modules/${page_package}/LICENSE)
    if(EXISTS ${notice})
      install(FILES ${notice} RENAME ${page_package}${WENLOX_TEXT_SUFFIX}
              DESTINATION ${WENLOX_INSTALL_DOC}/third-party)
    endif()
  endforeach()
  # The Windows binaries link mingw-w64's runtime (winpthreads) statically.
  set(notice /usr/share/doc/mingw-w64-${CMAKE_SYSTEM_PROCESSOR}-dev/copyright)
  string(REPLACE x86_64 x86-64 notice ${notice})
  if(WIN32 AND EXISTS ${notice})
    install(FILES ${notice} RENAME mingw-w64.txt DESTINATION ${WENLOX_INSTALL_DOC}/third-party)
  endif()

  # CPack: the archive's name says version and platform; its top folder has the same name.
  set(CPACK_PACKAGE_NAME wenlox)
  set(CPACK_PACKAGE_VENDOR "the wenlox project")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Simulink block streaming 3-D objects to a viewer, and its tools")
  set(CPACK_RESOURCE_FILE_LICENSE ${WENLOX_PACKAGING_DIR}/LICENSE)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/dist/;/node_modules/;/\\\\.git")
  if(WIN32)
    set(CPACK_GENERATOR ZIP)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(CPACK_PACKAGE_FILE_NAME wenlox-${PROJECT_VERSION}-win64)
    else()
      set(CPACK_PACKAGE_FILE_NAME wenlox-${PROJECT_VERSION}-win32)
    endif()
  else()
    set(CPACK_GENERATOR "TGZ;DEB")
    set(CPACK_PACKAGE_FILE_NAME wenlox-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "wenlox developers <wenlox@localhost>")
    set(CPACK_DEBIAN_PACKAGE_SECTION science)
    # The live view is a page for a browser on this computer.
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS www-browser)
    string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "wenlox streams a simulation's 3-D objects over TCP to a viewer. This package\n"
      "holds the block built as a MEX module, wenlox-sim (runs model files of wenlox\n"
      "blocks without MATLAB), wenlox-recv (receives, prints and records the stream,\n"
      "with a live 3-D view in the browser) and wenlox-play (replays recordings)."
      "${WENLOX_DEB_CONVERT}")
    # The runtime dependencies are read from the binaries (dpkg-shlibdeps), which
    # find the host library in this package through their RPATH.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  include(CPack)
endfunction()
