# Makes, from an import library of the mingw sysroot, the short import library of the same
# functions, from which lld can build delayed bindings:
#   cmake -DNM=<nm> -DDLLTOOL=<llvm-dlltool> -DMACHINE=<machine> [-DKILL_AT=ON]
#         -DIMPORTS=<lib<name>.a> -DDLL=<name>.dll -DOUTPUT=<lib<name>.a>
#         -P make-short-import-library.cmake
# Data the library exports cannot be bound at a first call and is left out, so a program that
# imports data from it fails to link. KILL_AT (32-bit x86) names each function in the library
# without its stdcall suffix, as the system library exports it.
cmake_minimum_required(VERSION 3.25)
foreach(variable NM DLLTOOL MACHINE IMPORTS DLL OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "make-short-import-library: ${variable} is not given")
    endif()
endforeach()

execute_process(COMMAND ${NM} --defined-only ${IMPORTS} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "make-short-import-library: ${NM} could not read ${IMPORTS}")
endif()
# A function has its call stub (a text symbol) beside its address slot; 32-bit x86 symbols carry
# a leading underscore, which the definition file leaves out.
string(REGEX MATCHALL "[0-9a-fA-F]+ T [^\n]+" stubs "${symbols}")
set(functions "")
foreach(line IN LISTS stubs)
    string(REGEX REPLACE "^[0-9a-fA-F]+ T " "" name "${line}")
    if(KILL_AT)
        string(REGEX REPLACE "^_" "" name "${name}")
    endif()
    list(APPEND functions ${name})
endforeach()
if(NOT functions)
    message(FATAL_ERROR "make-short-import-library: ${IMPORTS} offers no function")
endif()
list(REMOVE_DUPLICATES functions)
list(JOIN functions "\n    " exports)
string(REGEX REPLACE "\\.a$" ".def" definitions ${OUTPUT})
file(WRITE ${definitions} "LIBRARY \"${DLL}\"\nEXPORTS\n    ${exports}\n")
set(options -m ${MACHINE} -d ${definitions} -D ${DLL} -l ${OUTPUT})
if(KILL_AT)
    list(APPEND options -k)
endif()
execute_process(COMMAND ${DLLTOOL} ${options} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "make-short-import-library: ${DLLTOOL} could not make ${OUTPUT}")
endif()
