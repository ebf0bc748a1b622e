# libFuzzer targets of the parsers of outside input.
#
# -DVX_FUZZ=ON (clang only) builds the libraries with the fuzzer's coverage instrumentation (test
# programs, their hooks and the benchmarks go without: vx_without_fuzz_coverage) and the targets
# linked with the libFuzzer driver. Alone it makes a fuzz tree (scripts/fuzz does, in
# build/fuzz) with AddressSanitizer and UndefinedBehaviorSanitizer of its own; beside
# -DVX_SANITIZE=address,undefined it adds the targets to that tree's test programs, so that one
# build of the libraries serves both (scripts/test's native tree). In any other build
# vx_add_fuzz_target does nothing, so folders may register their targets unconditionally.
#
# vx_add_fuzz_target(<name> SOURCES <files...> DEPENDS <targets...>)
#   <name> is the program (<build>/fuzz/<name>); its seed corpus is the folder corpus/<name>/ next
#   to the calling CMakeLists.txt. The target joins the custom target vx_fuzz, and its name and
#   corpus are listed in <build>/fuzz/targets.txt, one "name<TAB>corpus" a line, for the scripts.
#   In a fuzz tree of its own build the target vx_fuzz (not all): it holds the fuzz targets and
#   only the libraries they link.

option(VX_FUZZ "Build the libFuzzer targets (clang++ only)" OFF)
# -O1 keeps long runs (scripts/fuzz) fast while the sanitizer reports still point at the right
# lines. A fuzz tree of its own takes it; beside the test programs the build type decides.
set(VX_FUZZ_OPTIMISATION -O1 CACHE STRING "Optimisation of a fuzz tree of its own: -O1 or -O0")

set(VX_FUZZ_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
set(VX_FUZZ_TARGET_LIST ${VX_FUZZ_OUTPUT_DIRECTORY}/targets.txt)

if(VX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VX_FUZZ needs clang++ (-DCMAKE_CXX_COMPILER=clang++)")
    endif()
    if(VX_SANITIZE AND NOT VX_SANITIZE STREQUAL "address,undefined")
        message(FATAL_ERROR "VX_FUZZ goes with VX_SANITIZE=address,undefined or an empty VX_SANITIZE")
    endif()
    # Libraries get the coverage instrumentation without the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
    if(VX_SANITIZE)
        # Beside the test programs the libraries count edges but do not report each comparison:
        # that call made the encoder's tests 46 % slower (68 s against 47 s without coverage, 48 s
        # with the edge counters alone), and the suite's runs of a few seconds from the seed
        # corpora gain little by it. A fuzz tree of its own keeps it, for scripts/fuzz's long runs.
        add_compile_options(-fno-sanitize-coverage=trace-cmp)
    else()
        # Line tables are all a finding's stack needs; full debug information costs the build a
        # tenth.
        add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                            -fno-omit-frame-pointer ${VX_FUZZ_OPTIMISATION} -g1)
        add_link_options(-fsanitize=address,undefined)
    endif()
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
