# The 64-bit Windows cross build compiled by clang against mingw-w64's headers and GCC's
# libstdc++ and runtime (scripts/test's test tree, which it builds in less than half of GCC's
# time); the deliverable muxcore.dll is built by GCC with cmake/mingw-x86_64.cmake:
#   cmake -S . -B build/win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64-clang.cmake
set(VX_MINGW_CLANG ON)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-x86_64.cmake)
