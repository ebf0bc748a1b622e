# Cross build for 32-bit Windows (the installer and the monitor tools):
#   cmake -S . -B build/win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(VX_MINGW_TRIPLE i686-w64-mingw32)
set(VX_MINGW_PROCESSOR X86)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)

# CTest runs the 32-bit test programs under wine (wine32, WOW64 in a 64-bit prefix) in a prefix
# of scripts/wine-session.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
