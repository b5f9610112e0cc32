# Cross build for 64-bit Windows (wenlox.mexw64, what today's MATLAB loads):
# SOCKET is 64 bits wide there while long stays 32.
#   cmake -S . -B build-win64 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake

set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(WENLOX_CROSS_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64.cmake)
