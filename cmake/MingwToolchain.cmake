# Shared part of the mingw-w64 toolchain files: Debian's cross compilers in their posix-threads
# variant (std::thread and std::mutex through winpthreads), the third-party libraries that
# scripts/setup builds into the cross cache, and a runtime linked statically so that the
# programs and muxcore.dll need no DLL beside them. Set VX_MINGW_TRIPLE before including it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VX_MINGW_PROCESSOR})

set(CMAKE_RC_COMPILER ${VX_MINGW_TRIPLE}-windres)
# GCC's own folder (its libstdc++ headers, libgcc and libstdc++), as its driver names it, so that
# another GCC version of the distribution is followed.
execute_process(COMMAND ${VX_MINGW_TRIPLE}-g++-posix -print-libgcc-file-name
    OUTPUT_VARIABLE VX_MINGW_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE VX_MINGW_ASKED)
if(NOT VX_MINGW_ASKED EQUAL 0 OR NOT EXISTS "${VX_MINGW_LIBGCC}")
    message(FATAL_ERROR
        "${VX_MINGW_TRIPLE}-g++-posix (mingw-w64, scripts/setup) did not name its libgcc")
endif()
get_filename_component(VX_MINGW_GCC_LIBRARIES "${VX_MINGW_LIBGCC}" DIRECTORY)
# With VX_MINGW_CLANG clang compiles for the target instead of GCC, against the same mingw-w64
# headers and GCC's own libstdc++ and runtime, and lld links: it compiles our test programs in
# less than half of GCC's time. The including toolchain file decides.
if(VX_MINGW_CLANG)
    set(CMAKE_C_COMPILER clang)
    set(CMAKE_C_COMPILER_TARGET ${VX_MINGW_TRIPLE})
    set(CMAKE_CXX_COMPILER clang++)
    set(CMAKE_CXX_COMPILER_TARGET ${VX_MINGW_TRIPLE})
    # clang's MinGW driver does not find GCC's installation under its posix-threads name; and
    # code must meet libstdc++ on GCC's terms for the target: thread-local variables emulated
    # (libstdc++'s own are reached through emutls), type_info compared out of line (inline,
    # clang would define a symbol libstdc++ already does).
    set(VX_MINGW_LIBSTDCXX "-nostdinc++ -isystem ${VX_MINGW_GCC_LIBRARIES}/include/c++ \
-isystem ${VX_MINGW_GCC_LIBRARIES}/include/c++/${VX_MINGW_TRIPLE} \
-isystem ${VX_MINGW_GCC_LIBRARIES}/include/c++/backward \
-femulated-tls -D__GXX_TYPEINFO_EQUALITY_INLINE=0 -D__GXX_MERGED_TYPEINFO_NAMES=0")
else()
    set(CMAKE_C_COMPILER ${VX_MINGW_TRIPLE}-gcc-posix)
    set(CMAKE_CXX_COMPILER ${VX_MINGW_TRIPLE}-g++-posix)
endif()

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
# (clang realigns the stack where a spill needs it.)
if(VX_MINGW_CLANG)
    set(CMAKE_C_FLAGS_INIT "-femulated-tls")
    set(CMAKE_CXX_FLAGS_INIT "${VX_MINGW_LIBSTDCXX}")
else()
    set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
    set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
endif()

# lld's MinGW driver links in a fraction of GNU ld's time (scripts/setup installs it); our collect2
# hands it the link, since GCC's driver for these targets ignores -fuse-ld. Only where the
# including toolchain file asks for it: the 32-bit programs cannot run on every build machine, so
# they keep the linker their tests were last run with.
if(VX_MINGW_CLANG)
    # -pthread brings winpthreads, which GCC's posix-threads driver adds by itself; links see the
    # compile flags too, whose -nostdinc++ means nothing there.
    set(VX_MINGW_LINKER_FLAGS
        "-fuse-ld=lld -pthread -L${VX_MINGW_GCC_LIBRARIES} -Wno-unused-command-line-argument")
elseif(VX_MINGW_USE_LLD)
    find_program(VX_MINGW_LLD ld.lld REQUIRED)
    set(VX_MINGW_LINKER_FLAGS "-B${CMAKE_CURRENT_LIST_DIR}/mingw-lld/")
else()
    set(VX_MINGW_LINKER_FLAGS "")
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static ${VX_MINGW_LINKER_FLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static ${VX_MINGW_LINKER_FLAGS}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static ${VX_MINGW_LINKER_FLAGS}")
