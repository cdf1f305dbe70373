# nlohmann-json for the commands that read JSON (tessel-encoder, tessel): the installed
# package, or for a cross build the host's header-only copy.
if(TARGET nlohmann_json::nlohmann_json)
    return()
endif()
find_package(nlohmann_json 3.10 QUIET)
if(NOT nlohmann_json_FOUND AND CMAKE_CROSSCOMPILING)
    # Header-only, so the host's copy serves any target; copied apart, since the host's own
    # include directory must not reach a cross compiler.
    find_path(TESSEL_NLOHMANN_JSON_DIR nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    file(COPY ${TESSEL_NLOHMANN_JSON_DIR}/nlohmann DESTINATION ${PROJECT_BINARY_DIR}/json/include)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
        INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${PROJECT_BINARY_DIR}/json/include
        INTERFACE_INCLUDE_DIRECTORIES ${PROJECT_BINARY_DIR}/json/include)
elseif(NOT nlohmann_json_FOUND)
    find_package(nlohmann_json 3.10 REQUIRED)
endif()
