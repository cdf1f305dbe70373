# Helpers for the package libraries and their tests.
include(GNUInstallDirs)

# Installed programs and libraries find the shared libraries beside them.
if(NOT DEFINED CMAKE_INSTALL_RPATH)
    set(CMAKE_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()

# tessel_library(<name> ALIAS <ns>::<part> SOURCES ... HEADERS ... [GENERATED_HEADERS ...]
#                [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# One library per package, static or shared by BUILD_SHARED_LIBS. HEADERS are the public
# headers, the ones installed (without HEADERS: every header of the directory but the tests'
# ones); every other header of the package stays in the source tree, where the package's own
# sources and tests include it from the repository root.
# GENERATED_HEADERS are public headers made in the build tree under include/.
function(tessel_library name)
    cmake_parse_arguments(ARG "" "ALIAS"
        "SOURCES;HEADERS;GENERATED_HEADERS;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
    string(REPLACE "::" ";" parts "${ARG_ALIAS}")
    list(GET parts 0 namespace)
    list(GET parts 1 export_name)
    if(NOT ARG_HEADERS)
        file(GLOB ARG_HEADERS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS *.hpp)
        list(FILTER ARG_HEADERS EXCLUDE REGEX "(^|_)test")
    endif()
    add_library(${name} ${ARG_SOURCES})
    add_library(${ARG_ALIAS} ALIAS ${name})
    target_sources(${name} PUBLIC FILE_SET HEADERS
        BASE_DIRS ${PROJECT_SOURCE_DIR} FILES ${ARG_HEADERS})
    target_sources(${name} PUBLIC FILE_SET generated TYPE HEADERS
        BASE_DIRS ${PROJECT_BINARY_DIR}/include FILES ${ARG_GENERATED_HEADERS})
    target_compile_features(${name} PUBLIC cxx_std_20)
    target_link_libraries(${name}
        PUBLIC ${ARG_PUBLIC_DEPS}
        PRIVATE $<BUILD_INTERFACE:project_warnings> ${ARG_PRIVATE_DEPS})
    # The files carry the project's prefix (libtessel_toml_parse.a), so that they stand beside
    # other libraries of the same trade in one lib folder.
    set_target_properties(${name} PROPERTIES
        OUTPUT_NAME tessel_${name}
        EXPORT_NAME ${export_name}
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
    set_property(GLOBAL APPEND PROPERTY TESSEL_TARGETS_${namespace} ${name})
endfunction()

# tessel_umbrella(<name> NAMESPACE <ns>): <ns>::<name>, every library made so far with an
# alias in <ns>.
function(tessel_umbrella name)
    cmake_parse_arguments(ARG "" "NAMESPACE" "" ${ARGN})
    get_property(ARG_PARTS GLOBAL PROPERTY TESSEL_TARGETS_${ARG_NAMESPACE})
    add_library(${name} INTERFACE)
    add_library(${ARG_NAMESPACE}::${name} ALIAS ${name})
    target_link_libraries(${name} INTERFACE ${ARG_PARTS})
    set_property(GLOBAL APPEND PROPERTY TESSEL_TARGETS_${ARG_NAMESPACE} ${name})
endfunction()

function(tessel_test name)
    if(BUILD_TESTING)
        cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main project_warnings)
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
    endif()
endfunction()

# tessel_command(<target>): links a command so that it starts with little to relocate. A
# 4-line document cost 2.0 M instructions of dynamic linking, most of it binding libstdc++'s
# symbols: with static libraries the command is linked fully static where the toolchain can,
# as a position-independent program (which keeps address randomisation for 70 k instructions
# more) or else a plain static one, and otherwise with the C++ runtime static; with shared
# libraries, which carry the C++ runtime themselves, it stays as it is. Sanitizer and fuzzing
# builds need their shared runtimes.
include(CheckCXXSourceCompiles)
option(TESSEL_STATIC_COMMANDS "Link the commands statically when the libraries are static" ON)
if(TESSEL_STATIC_COMMANDS AND NOT BUILD_SHARED_LIBS AND NOT TESSEL_SANITIZE AND
   NOT BUILD_FUZZERS)
    set(TESSEL_COMMAND_LINK_OPTIONS -static-libstdc++ -static-libgcc)
    foreach(kind static static-pie)
        set(CMAKE_REQUIRED_LINK_OPTIONS -${kind})
        string(MAKE_C_IDENTIFIER "TESSEL_CAN_LINK_${kind}" can)
        check_cxx_source_compiles("#include <cstdio>\nint main() { return std::puts(\"\"); }"
                                  ${can})
        unset(CMAKE_REQUIRED_LINK_OPTIONS)
        if(${can})
            set(TESSEL_COMMAND_LINK_OPTIONS -${kind})
        endif()
    endforeach()
endif()
function(tessel_command target)
    target_link_options(${target} PRIVATE ${TESSEL_COMMAND_LINK_OPTIONS})
    if(TESSEL_COMMAND_LINK_OPTIONS MATCHES "^-static(-pie)?$")
        # A static program has no run path to set.
        set_target_properties(${target} PROPERTIES SKIP_BUILD_RPATH ON INSTALL_RPATH "")
    endif()
endfunction()
