# Installs the command, the libraries with their public headers, a CMake package "tessel"
# (targets lexloom::* and toml::*) and pkg-config files "lexloom" and "tessel-toml".
include(CMakePackageConfigHelpers)

set(TESSEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tessel)

foreach(program tessel-tester tessel-encoder)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()
foreach(namespace lexloom toml)
    get_property(targets GLOBAL PROPERTY TESSEL_TARGETS_${namespace})
    install(TARGETS ${targets} EXPORT tessel-${namespace}
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
            FILE_SET generated DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    install(EXPORT tessel-${namespace} NAMESPACE ${namespace}::
            FILE tessel-${namespace}-targets.cmake DESTINATION ${TESSEL_CMAKE_DIR})
endforeach()

configure_package_config_file(cmake/tessel-config.cmake.in
    ${PROJECT_BINARY_DIR}/tessel-config.cmake INSTALL_DESTINATION ${TESSEL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tessel-config-version.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tessel-config.cmake
              ${PROJECT_BINARY_DIR}/tessel-config-version.cmake
        DESTINATION ${TESSEL_CMAKE_DIR})

# pkg-config: the prefix is found from the file's own place, so any install prefix works.
file(RELATIVE_PATH TESSEL_PC_PREFIX /P/${CMAKE_INSTALL_LIBDIR}/pkgconfig /P)
# Each library after those it uses: the reverse of the order they were made in.
foreach(namespace lexloom toml)
    get_property(targets GLOBAL PROPERTY TESSEL_TARGETS_${namespace})
    list(REMOVE_ITEM targets ${namespace})
    list(REVERSE targets)
    list(TRANSFORM targets PREPEND -l)
    list(JOIN targets " " TESSEL_PC_LIBS_${namespace})
endforeach()
foreach(pc lexloom tessel-toml)
    configure_file(cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
