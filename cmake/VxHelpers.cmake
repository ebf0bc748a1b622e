# Helpers shared by every folder of the tree.

# Our own code builds without warnings; third-party code never goes through these helpers.
function(vx_project_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wshadow -Wcast-qual -Wformat=2
        $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast>)
endfunction()

# The fuzz targets steer by the coverage of the code they fuzz; test programs, their hooks and the
# benchmarks are not that code, and the instrumentation makes their compile a third slower.
function(vx_without_fuzz_coverage target)
    if(VX_FUZZ)
        target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
    endif()
endfunction()

# The standard headers most of our sources include, and GoogleTest's in test programs, are parsed
# once a tree, not once a unit: that parse was a tenth of a library unit's compile and a sixth of
# a test unit's. A precompiled header serves only units compiled as it was (clang refuses any
# other), so each kind of target takes it from an owner of that kind, a target without sources
# of its own built with the flags the kind gets from these helpers; a target given compile
# options of its own afterwards (streamdecode's -O2), and a source with options or definitions of
# its own (a vector kernel's -mavx2, the archive decoder's NOMINMAX), parse their headers
# themselves.
set(VX_PRECOMPILED_HEADERS <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint>
    <cstdio> <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <iterator> <map>
    <memory> <mutex> <optional> <random> <set> <sstream> <stdexcept> <string> <thread> <utility>
    <vector>)

# vx_precompiled_headers(<target> <owner>): owner is vx_library_headers (the libraries of the
# deliverables), vx_test_support_headers (test-support libraries) or vx_test_headers (test
# programs). The target's options are compared once its folder has set them all.
function(vx_precompiled_headers target owner)
    if(NOT TARGET ${owner})
        set(source ${PROJECT_BINARY_DIR}/${owner}.cpp)
        if(NOT EXISTS ${source})
            file(WRITE ${source} "")
        endif()
        set(headers ${VX_PRECOMPILED_HEADERS})
        if(owner STREQUAL vx_test_headers)
            add_executable(${owner} ${source})
            target_include_directories(${owner} PRIVATE ${PROJECT_SOURCE_DIR})
            target_link_libraries(${owner} PRIVATE GTest::gmock GTest::gtest_main)
            vx_project_warnings(${owner})
            list(APPEND headers <gtest/gtest.h>)
        else()
            vx_static_library(${owner} ${source} "")
        endif()
        set_target_properties(${owner} PROPERTIES EXCLUDE_FROM_ALL ON)
        if(NOT owner STREQUAL vx_library_headers)
            vx_without_fuzz_coverage(${owner})
        endif()
        list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
        list(TRANSFORM headers APPEND ">")
        target_precompile_headers(${owner} PRIVATE ${headers})
    endif()
    cmake_language(EVAL CODE
        "cmake_language(DEFER CALL vx_reuse_precompiled_headers [[${target}]] [[${owner}]])")
endfunction()

function(vx_reuse_precompiled_headers target owner)
    get_target_property(own ${target} COMPILE_OPTIONS)
    get_target_property(owners ${owner} COMPILE_OPTIONS)
    if(NOT "${own}" STREQUAL "${owners}")
        return()
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        get_source_file_property(options ${source} COMPILE_OPTIONS)
        get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
        if(options OR definitions)
            set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()

# vx_add_library(<name> SOURCES <files...> [DEPENDS <targets...>])
# One static library per folder of core/, so that a program or a test program links only the
# folders it needs. Includes are written from the repository root.
function(vx_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    vx_static_library(${name} "${ARG_SOURCES}" "${ARG_DEPENDS}")
    vx_precompiled_headers(${name} vx_library_headers)
endfunction()

# A static library of our sources, includes written from the repository root, with the project's
# warnings: what every library of the tree is, a deliverable's or a test's.
function(vx_static_library name sources depends)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    if(depends)
        target_link_libraries(${name} PUBLIC ${depends})
    endif()
    vx_project_warnings(${name})
endfunction()

# vx_add_test_support(<name> SOURCES <files...> [DEPENDS <targets...>])
# A library of test hooks, recorders and fixtures: only test programs and development tools link
# it, never a deliverable. Outside a build with tests it is built only when something asks.
function(vx_add_test_support name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    vx_static_library(${name} "${ARG_SOURCES}" "${ARG_DEPENDS}")
    if(NOT VX_BUILD_TESTS)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    vx_without_fuzz_coverage(${name})
    vx_precompiled_headers(${name} vx_test_support_headers)
endfunction()

# vx_add_test_program(<name> SOURCES <files...> DEPENDS <targets...>)
# One GoogleTest program per tests/ folder, registered with CTest as one test. The platform
# layer's test hooks (os/Testing.h) come with vx_os_testing or a test-support library above it.
function(vx_add_test_program name)
    if(NOT VX_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    # Dependents before what they depend on, so that each library appears once on the link line:
    # list test-support libraries before the libraries they watch.
    target_link_libraries(${name} PRIVATE GTest::gmock GTest::gtest_main ${ARG_DEPENDS})
    vx_project_warnings(${name})
    vx_without_fuzz_coverage(${name})
    vx_precompiled_headers(${name} vx_test_headers)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    # On Windows every program works on the one system registry (there is no per-test root), so
    # programs that set machine values must not run side by side. Under wine each prefix has a
    # registry of its own: a program takes one prefix of the wine session (scripts/wine-run).
    if(WIN32 AND CMAKE_CROSSCOMPILING)
        set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "wineprefix:1")
    elseif(WIN32)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK system_registry)
    else()
        # Elsewhere the modelled machine (registry, files) of a case that takes no fresh root of
        # its own is the program's own, in its build folder: not the user's, and not shared with
        # the programs running beside it, which would see each other's machine settings.
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "VX_SYSTEM_ROOT=${CMAKE_CURRENT_BINARY_DIR}/${name}.machine")
        file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name}.machine)
    endif()
endfunction()

# vx_add_resources(<target> <script.rc> [DEPENDS <files the script names...>])
# A program's resource script: a Windows build links it into the program; elsewhere the resource
# compiler writes it as the compiled resource file "<program file>.res" beside the program,
# where the platform layer's Linux backend reads the program's resources.
function(vx_add_resources target script)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    if(WIN32)
        target_sources(${target} PRIVATE ${script})
        return()
    endif()
    find_program(VX_WINDRES NAMES x86_64-w64-mingw32-windres windres)
    if(NOT VX_WINDRES)
        message(FATAL_ERROR "the resource compiler windres (mingw-w64, scripts/setup) is missing")
    endif()
    get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT folder)
        set(folder ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    get_filename_component(source ${script} ABSOLUTE)
    get_filename_component(sourceFolder ${source} DIRECTORY)
    set(output "${folder}/${name}${CMAKE_EXECUTABLE_SUFFIX}.res")
    add_custom_command(OUTPUT ${output}
        COMMAND ${VX_WINDRES} --input-format=rc --output-format=res -I ${sourceFolder}
            -i ${source} -o ${output}
        DEPENDS ${source} ${ARG_DEPENDS}
        COMMENT "Compiling the resources of ${name}"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()
