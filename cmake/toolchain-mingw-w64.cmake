# What both Windows cross builds share, with Debian's mingw-w64 (posix threads
# flavour). The toolchain file of each sets WENLOX_CROSS_PREFIX and
# CMAKE_SYSTEM_PROCESSOR, then includes this one.
# Test executables run under Wine through wine-run.sh beside this file.

set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${WENLOX_CROSS_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WENLOX_CROSS_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${WENLOX_CROSS_PREFIX}-windres)
set(CMAKE_OBJDUMP ${WENLOX_CROSS_PREFIX}-objdump CACHE FILEPATH "objdump of the cross toolchain")

# SSE2 arithmetic instead of the x87 stack: x87 keeps intermediates at 80 bits
# under whatever precision the host process set, so t * 1000 truncated to
# milliseconds could differ from the 64-bit builds, and loading a float through
# an x87 register turns a signalling NaN quiet, changing its bits on the wire.
# (x86-64 compilers choose SSE2 themselves; the flags say so for both builds.)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/${WENLOX_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config answers for the target too: the build machine's .pc files (libzstd's among
# them) name libraries that a Windows program cannot link.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${WENLOX_CROSS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# libgcc, libstdc++ and winpthreads go into every executable and DLL, so that a
# module needs nothing beyond Windows' own DLLs, Winsock and the host DLL.
# -static only affects -l lookups; the host DLL's import library is linked by
# its full path and stays an import.
# A DLL exports nothing of the archives it links (libstdc++'s and libgcc's
# included, which --export-all-symbols would otherwise publish and every module
# importing it would then find twice).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,ALL")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,ALL")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
