# What a user installs, and the packages CPack makes of it.
#
# The folders' CMakeLists.txt install their targets into the WENLOX_INSTALL_*
# folders below. Two layouts:
#   Windows  one folder: wenlox.mexw32, the tools and the host DLL side by side at
#            the top, the page in web/ beside the receiver (Windows finds a
#            program's DLLs beside it, and the receiver its page), the block's
#            sources for MATLAB's mex in source/.
#   Linux    bin/, lib/ (the host library; the MEX module in lib/wenlox/),
#            share/wenlox/web, share/wenlox/source, share/doc/wenlox; the tools
#            find the host library through RPATH $ORIGIN/../lib and the page at
#            ../share/wenlox/web.
# Packages: wenlox-VERSION-win32.zip; wenlox-VERSION-linux-x86_64.tar.gz and a .deb.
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

# The platform's mex recipe in README.md: the first fenced block after the line that
# begins with PLATFORM, as tests/block/mex_recipe.sh reads it. Sets RESULT to its text.
function(wenlox_mex_recipe platform result)
  file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
  string(FIND "${readme}" "\n${platform}" head)
  if(head EQUAL -1)
    message(FATAL_ERROR "README.md has no line beginning with ${platform} (its mex recipe)")
  endif()
  string(SUBSTRING "${readme}" ${head} -1 rest)
  string(FIND "${rest}" "\n```\n" open)
  math(EXPR open "${open} + 5")
  string(SUBSTRING "${rest}" ${open} -1 rest)
  string(FIND "${rest}" "\n```" close)
  string(SUBSTRING "${rest}" 0 ${close} recipe)
  set(${result} "${recipe}" PARENT_SCOPE)
endfunction()

# What a MATLAB user builds the block from: the recipe's sources and the headers of
# ours that they include (the compiler's own list, so a new include is never left
# out), not the API headers in host/include, which MATLAB brings. Sets RESULT to the
# files, relative to the top folder.
function(wenlox_mex_sources recipe result)
  string(REGEX MATCHALL "[^ \n]+\\.cpp" sources "${recipe}")
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -MM -DMATLAB_MEX_FILE -I host/include ${sources}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE rules ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the mex recipe's sources (${sources}) do not preprocess: ${errors}")
  endif()
  string(REGEX MATCHALL "[^ \t\n\\:]+\\.h" headers "${rules}")
  set(files ${sources})
  foreach(header ${headers})
    get_filename_component(header ${header} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    file(RELATIVE_PATH header ${PROJECT_SOURCE_DIR} ${header})
    if(header MATCHES "^(block|records|net)/")
      list(APPEND files ${header})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  # Configured afresh when the recipe or a file it compiles changes.
  list(TRANSFORM files PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE watched)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/README.md ${watched})
  set(${result} ${files} PARENT_SCOPE)
endfunction()

# The block's sources and BUILD-WITH-MEX, the recipe of this platform with what to do
# around it.
function(wenlox_package_mex_recipe)
  if(WIN32)
    set(WENLOX_MEX_PLATFORM Windows)
    set(WENLOX_MEX_SOURCE_DIR "the source folder beside this text")
    set(WENLOX_MEX_COMPILER_NOTE
        "\nIf the compiler is MinGW-w64, add CXXFLAGS=\"$CXXFLAGS -msse2 -mfpmath=sse\" to\nthe command: the x87 unit's extended precision would otherwise make time stamps\nand update rates differ from every other build.\n")
  else()
    set(WENLOX_MEX_PLATFORM Linux)
    set(WENLOX_MEX_SOURCE_DIR "/usr/share/wenlox/source (share/wenlox/source of the tarball)")
    set(WENLOX_MEX_COMPILER_NOTE "")
  endif()
  wenlox_mex_recipe(${WENLOX_MEX_PLATFORM} WENLOX_MEX_RECIPE)
  wenlox_mex_sources("${WENLOX_MEX_RECIPE}" files)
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
  # wenlox-convert is built where its libraries are found.
  set(WENLOX_README_CONVERT "")
  set(WENLOX_DEB_CONVERT "")
  if(TARGET wenlox-convert)
    set(WENLOX_README_CONVERT "\n  wenlox-convert  converts recordings between .rec and .mcap")
    set(WENLOX_DEB_CONVERT "\nwenlox-convert turns recordings into MCAP files and back.")
  endif()

  # The package's README names the files of its own platform; on Windows the texts
  # get Windows' line ends and .txt names, so that a double click opens them.
  if(WIN32)
    set(WENLOX_README_EXE .exe)
    set(WENLOX_README_MODULE wenlox.mexw32)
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
  set(notice /usr/share/doc/mingw-w64-i686-dev/copyright)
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
    set(CPACK_PACKAGE_FILE_NAME wenlox-${PROJECT_VERSION}-win32)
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
