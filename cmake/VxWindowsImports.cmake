# How a Windows program binds the system libraries it uses.

# vx_delay_system_libraries(<target> <library...>)
# The target binds the named system libraries (cabinet, msi, ...) at their first call instead of
# at start: the loader looks for a program's static imports before the program's first line, in
# the program's own folder first, while a library loaded later follows the search the program has
# set by then. lld builds the delayed tables, but only from short import libraries, while the
# sysroot's are objects: each library is replaced, for this target's link alone, by a short import
# library of the same name that llvm-dlltool makes from the sysroot's, so that whichever folder of
# the tree asks for the library, this target gets the delayed one. The target links with lld on
# every processor: GNU ld discards a delay library's call stubs when the code reaches the
# functions through their address slots only, and those slots start out pointing at the stubs.
function(vx_delay_system_libraries target)
    find_program(VX_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
    if(NOT VX_MINGW_USE_LLD)
        find_program(VX_MINGW_LLD ld.lld REQUIRED)
        target_link_options(${target} PRIVATE -B${PROJECT_SOURCE_DIR}/cmake/mingw-lld/)
    endif()
    set(machine i386:x86-64)
    set(kill_at OFF)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(machine i386)
        set(kill_at ON)
    endif()
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}-delayed)
    set(outputs "")
    foreach(library IN LISTS ARGN)
        find_library(VX_SYSTEM_IMPORTS_${library} NAMES lib${library}.a REQUIRED NO_CACHE)
        set(output ${folder}/lib${library}.a)
        add_custom_command(
            OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
            COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${VX_LLVM_DLLTOOL}
                    -DMACHINE=${machine} -DKILL_AT=${kill_at}
                    -DIMPORTS=${VX_SYSTEM_IMPORTS_${library}} -DDLL=${library}.dll
                    -DOUTPUT=${output}
                    -P ${PROJECT_SOURCE_DIR}/cmake/make-short-import-library.cmake
            DEPENDS ${VX_SYSTEM_IMPORTS_${library}}
                    ${PROJECT_SOURCE_DIR}/cmake/make-short-import-library.cmake
            COMMENT "Making the short import library of ${library}.dll"
            VERBATIM)
        list(APPEND outputs ${output})
        target_link_options(${target} PRIVATE "LINKER:--delayload=${library}.dll")
    endforeach()
    add_custom_target(${target}_delayed_imports DEPENDS ${outputs})
    add_dependencies(${target} ${target}_delayed_imports)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${outputs})
    # Searched before the sysroot, whose import libraries bear the same names.
    target_link_directories(${target} BEFORE PRIVATE ${folder})
    # The helper that loads a delayed library at its first call.
    target_link_libraries(${target} PRIVATE delayimp)
endfunction()

# vx_check_static_imports(<target> <dll...>)
# Each link of the target fails when its import table names a library other than those given.
function(vx_check_static_imports target)
    add_custom_command(
        TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:${target}>
                "-DALLOWED=${ARGN}" -P ${PROJECT_SOURCE_DIR}/cmake/check-static-imports.cmake
        COMMENT "Checking the static imports of ${target}"
        VERBATIM)
endfunction()
