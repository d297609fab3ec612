# The project's version for the programs' --version, as a generated header:
# #include "project_version.h" gives ferd::kProjectVersion.
configure_file(${CMAKE_CURRENT_LIST_DIR}/project_version.h.in
    ${PROJECT_BINARY_DIR}/generated/version/project_version.h @ONLY)
add_library(ferd_version INTERFACE)
target_include_directories(ferd_version INTERFACE ${PROJECT_BINARY_DIR}/generated/version)
