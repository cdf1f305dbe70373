# cmake -DPROGRAMS="a;b" -P runtime_deps.cmake: fails when a program needs at run time
# anything but the C and C++ runtimes, the sanitizers' runtimes and the project's own
# libraries (the Unicode classes once came from ICU, whose data library is 30 MB).
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${PROGRAMS}
     RESOLVED_DEPENDENCIES_VAR resolved UNRESOLVED_DEPENDENCIES_VAR unresolved)
set(allowed "^(ld-linux.*|libc|libm|libdl|libpthread|librt|libstdc\\+\\+|libgcc_s|libasan|libubsan|liblexloom_.*|libtoml_.*|libtessel_.*)\\.so")
set(unexpected "")
foreach(path IN LISTS resolved unresolved)
    get_filename_component(name ${path} NAME)
    if(NOT name MATCHES "${allowed}")
        list(APPEND unexpected ${path})
    endif()
endforeach()
if(unexpected)
    message(FATAL_ERROR "unexpected run-time dependencies of ${PROGRAMS}: ${unexpected}")
endif()
list(LENGTH resolved n)
message(STATUS "${n} run-time dependencies, all expected")
