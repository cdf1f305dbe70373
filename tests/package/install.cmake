# cmake -DBUILD_DIR=... -DPREFIX=... [-DEMULATOR=... -DSUFFIX=.exe] -P install.cmake: a fresh
# install of the build tree, whose command must run from there (with shared libraries it finds
# them beside it); a cross build runs it through its emulator.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
# Everything stands under the project's own names: headers in include/tessel, libraries named
# libtessel_*, beside other TOML libraries installed into the same prefix.
file(GLOB top RELATIVE ${PREFIX}/include ${PREFIX}/include/*)
if(NOT top STREQUAL "tessel")
    message(FATAL_ERROR "installed into include/ besides include/tessel: ${top}")
endif()
file(GLOB_RECURSE libraries RELATIVE ${PREFIX} ${PREFIX}/lib*/*.a ${PREFIX}/lib*/*.so*)
if(NOT libraries)
    message(FATAL_ERROR "no libraries installed")
endif()
foreach(library IN LISTS libraries)
    get_filename_component(name ${library} NAME)
    if(NOT name MATCHES "^libtessel_")
        message(FATAL_ERROR "installed library without the project's prefix: ${library}")
    endif()
endforeach()
file(WRITE ${PREFIX}.toml "answer = 42\n")
execute_process(COMMAND ${EMULATOR} ${PREFIX}/bin/tessel-tester${SUFFIX} INPUT_FILE ${PREFIX}.toml
                OUTPUT_VARIABLE out RESULT_VARIABLE status)
set(want "{\"answer\": {\"type\": \"integer\", \"value\": \"42\"}}\n")
if(NOT status EQUAL 0 OR NOT out STREQUAL want)
    message(FATAL_ERROR "installed tessel-tester: status ${status}, output ${out}")
endif()
