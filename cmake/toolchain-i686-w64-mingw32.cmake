# Cross build for 32-bit Windows (wenlox.mexw32, as the block is specified).
#   cmake -S . -B build-win32 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake

set(CMAKE_SYSTEM_PROCESSOR i686)
set(WENLOX_CROSS_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64.cmake)
