# A Windows cross-build takes the header-only libraries (CLI11, nlohmann-json) from the host's
# Debian packages: only their own folders are put on the include path, never the host's whole
# /usr/include, whose C library headers would shadow mingw's.
set(ferd_host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${ferd_host_headers}")

function(ferd_host_header_library target folder)
    if(TARGET ${target})
        return()
    endif()
    if(NOT EXISTS "/usr/include/${folder}")
        message(FATAL_ERROR "/usr/include/${folder} is missing: install its Debian package "
            "(scripts/install-deps.sh windows)")
    endif()
    file(CREATE_LINK "/usr/include/${folder}" "${ferd_host_headers}/${folder}" SYMBOLIC)
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${ferd_host_headers}")
endfunction()

ferd_host_header_library(CLI11::CLI11 CLI)
ferd_host_header_library(nlohmann_json::nlohmann_json nlohmann)
