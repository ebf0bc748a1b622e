# libFuzzer targets of the parsers of outside input.
#
# A fuzz build is configured with -DVX_FUZZ=ON and clang++ (scripts/test and scripts/fuzz do it in
# build/fuzz): every object is built with AddressSanitizer, UndefinedBehaviorSanitizer and the
# fuzzer's coverage instrumentation, and the targets link the libFuzzer driver. In any other build
# vx_add_fuzz_target does nothing, so folders may register their targets unconditionally.
#
# vx_add_fuzz_target(<name> SOURCES <files...> DEPENDS <targets...>)
#   <name> is the program (<build>/fuzz/<name>); its seed corpus is the folder corpus/<name>/ next
#   to the calling CMakeLists.txt. The target joins the custom target vx_fuzz, and its name and
#   corpus are listed in <build>/fuzz/targets.txt, one "name<TAB>corpus" a line, for the scripts.
#   Build the target vx_fuzz (not all) in a fuzz build: it holds the fuzz targets and only the
#   libraries they link.

option(VX_FUZZ "Build the libFuzzer targets (clang++ only) instead of the test programs" OFF)
# -O1 keeps long runs (scripts/fuzz) fast while the sanitizer reports still point at the right
# lines; the suite's runs of a few seconds each take -O0, which builds the tree in half the time.
set(VX_FUZZ_OPTIMISATION -O1 CACHE STRING "Optimisation of the fuzz build: -O1 or -O0")

set(VX_FUZZ_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
set(VX_FUZZ_TARGET_LIST ${VX_FUZZ_OUTPUT_DIRECTORY}/targets.txt)

if(VX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VX_FUZZ needs clang++ (-DCMAKE_CXX_COMPILER=clang++)")
    endif()
    if(VX_SANITIZE)
        message(FATAL_ERROR "VX_FUZZ chooses its own sanitizers; leave VX_SANITIZE empty")
    endif()
    # Libraries get the coverage instrumentation without the fuzzer's main; line tables are all
    # a finding's stack needs, and full debug information costs the build a tenth.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer ${VX_FUZZ_OPTIMISATION} -g1)
    add_link_options(-fsanitize=address,undefined)
    file(MAKE_DIRECTORY ${VX_FUZZ_OUTPUT_DIRECTORY})
    file(WRITE ${VX_FUZZ_TARGET_LIST} "")
    add_custom_target(vx_fuzz)
endif()

function(vx_add_fuzz_target name)
    if(NOT VX_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VX_FUZZ_OUTPUT_DIRECTORY})
    vx_project_warnings(${name})
    add_dependencies(vx_fuzz ${name})
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    if(NOT IS_DIRECTORY ${corpus})
        message(FATAL_ERROR "fuzz target ${name} has no seed corpus in ${corpus}")
    endif()
    file(APPEND ${VX_FUZZ_TARGET_LIST} "${name}\t${corpus}\n")
endfunction()
