# Cross build for 64-bit Windows (muxcore.dll and the test programs):
#   cmake -S . -B build/win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
set(VX_MINGW_TRIPLE x86_64-w64-mingw32)
set(VX_MINGW_PROCESSOR AMD64)
set(VX_MINGW_USE_LLD ON)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)

# CTest runs the test programs under wine in a prefix of scripts/wine-session.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
