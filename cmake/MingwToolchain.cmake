# Shared part of the mingw-w64 toolchain files: Debian's cross compilers in their posix-threads
# variant (std::thread and std::mutex through winpthreads), the third-party libraries that
# scripts/setup builds into the cross cache, and a runtime linked statically so that the
# programs and muxcore.dll need no DLL beside them. Set VX_MINGW_TRIPLE before including it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VX_MINGW_PROCESSOR})

set(CMAKE_C_COMPILER ${VX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VX_MINGW_TRIPLE}-windres)

include(${CMAKE_CURRENT_LIST_DIR}/VxCrossCache.cmake)

# Libraries and headers come only from the mingw sysroot and the cache (Boost's headers are the
# same for every target, so they live once under noarch); programs come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VX_MINGW_TRIPLE} ${VX_CROSS_CACHE}/${VX_MINGW_TRIPLE}
                         ${VX_CROSS_CACHE}/noarch)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows keeps the stack only 16-byte aligned (4-byte on 32-bit), while GCC spills vectors with
# aligned moves; encoding every aligned vector move as an unaligned one makes those spills safe
# in all code, so no vector folder needs its own flag.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# lld's MinGW driver links in a fraction of GNU ld's time (scripts/setup installs it); our collect2
# hands it the link, since GCC's driver for these targets ignores -fuse-ld. Only where the
# including toolchain file asks for it: the 32-bit programs cannot run on every build machine, so
# they keep the linker their tests were last run with.
if(VX_MINGW_USE_LLD)
    find_program(VX_MINGW_LLD ld.lld REQUIRED)
    set(VX_MINGW_LINKER_FLAGS "-B${CMAKE_CURRENT_LIST_DIR}/mingw-lld/")
else()
    set(VX_MINGW_LINKER_FLAGS "")
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static ${VX_MINGW_LINKER_FLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static ${VX_MINGW_LINKER_FLAGS}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static ${VX_MINGW_LINKER_FLAGS}")
