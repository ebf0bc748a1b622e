# The LZMA SDK's 7z decoder, which scripts/setup builds into the cache for each target, as the
# imported target LzmaSdk::SevenZip. A cross build finds it through the toolchain's search roots;
# a build for this machine looks in the cache folder of its own architecture. The fuzz build
# compiles the cached sources itself, with the fuzzer's instrumentation.
include(${CMAKE_CURRENT_LIST_DIR}/VxCrossCache.cmake)
set(LzmaSdk_HINT)
if(NOT CMAKE_CROSSCOMPILING)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine OUTPUT_VARIABLE LzmaSdk_TRIPLE
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    # clang names the machine without the vendor ("x86_64-pc-linux-gnu"); Debian's gcc does not.
    string(REPLACE "-pc-" "-" LzmaSdk_TRIPLE "${LzmaSdk_TRIPLE}")
    set(LzmaSdk_HINT ${VX_CROSS_CACHE}/${LzmaSdk_TRIPLE})
endif()

include(FindPackageHandleStandardArgs)
if(VX_FUZZ)
    find_path(LzmaSdk_SOURCE_DIR 7zDec.c HINTS ${LzmaSdk_HINT}/share/lzmasdk/C NO_DEFAULT_PATH)
    find_package_handle_standard_args(LzmaSdk REQUIRED_VARS LzmaSdk_SOURCE_DIR)
    if(LzmaSdk_FOUND AND NOT TARGET LzmaSdk::SevenZip)
        set(LZMA_SDK_C_DIR ${LzmaSdk_SOURCE_DIR} CACHE PATH "" FORCE)
        add_subdirectory(${PROJECT_SOURCE_DIR}/scripts/lzma-sdk ${CMAKE_BINARY_DIR}/lzmasdk
                         EXCLUDE_FROM_ALL)
        add_library(LzmaSdk::SevenZip ALIAS lzmasdk7z)
    endif()
    return()
endif()

find_path(LzmaSdk_INCLUDE_DIR 7z.h HINTS ${LzmaSdk_HINT}/include PATH_SUFFIXES lzmasdk
          NO_CMAKE_SYSTEM_PATH)
find_library(LzmaSdk_LIBRARY lzmasdk7z HINTS ${LzmaSdk_HINT}/lib NO_CMAKE_SYSTEM_PATH)
find_package_handle_standard_args(LzmaSdk REQUIRED_VARS LzmaSdk_LIBRARY LzmaSdk_INCLUDE_DIR)
if(LzmaSdk_FOUND AND NOT TARGET LzmaSdk::SevenZip)
    add_library(LzmaSdk::SevenZip STATIC IMPORTED)
    set_target_properties(LzmaSdk::SevenZip PROPERTIES
        IMPORTED_LOCATION "${LzmaSdk_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${LzmaSdk_INCLUDE_DIR}")
endif()
