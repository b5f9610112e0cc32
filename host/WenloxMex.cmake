# wenlox_add_mex_module(name SOURCES ... [LIBS ...])
#
# Builds a MEX module from an S-function source against the stand-in host:
# bin/NAME.mexa64 natively, NAME.mexw32 for 32-bit Windows. The module links
# the host library as a real MEX file links libmx and libmex, finds it beside
# itself (RPATH $ORIGIN), and exports mexFunction only: everything else,
# static libraries included, is hidden.
function(wenlox_add_mex_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE wenlox_host ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE MATLAB_MEX_FILE)
  if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(suffix .mexw32)
    else()
      set(suffix .mexw64)
    endif()
  else()
    set(suffix .mexa64)
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ${suffix}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")
endfunction()
