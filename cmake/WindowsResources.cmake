# The resources of a Windows program: icon 128, the version information, the manifest, and any
# further resource script (the window's dialogs and string table). windres compiles them into the
# program itself, so that it stays one file.
set(FERD_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(FERD_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")

# ferd_windows_resources(target FILE name.exe DESCRIPTION text MANIFEST file.in [INCLUDE file.rc])
function(ferd_windows_resources target)
    cmake_parse_arguments(res "" "FILE;DESCRIPTION;MANIFEST;INCLUDE" "" ${ARGN})
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources")
    set(FERD_RC_FILE "${res_FILE}")
    set(FERD_RC_DESCRIPTION "${res_DESCRIPTION}")
    set(FERD_RC_ICON "${PROJECT_SOURCE_DIR}/ui/win32/ferdupdator.ico")
    set(FERD_RC_MANIFEST "${out}.manifest")
    if(res_INCLUDE)
        set(FERD_RC_INCLUDE "#include \"${res_INCLUDE}\"")
    else()
        set(FERD_RC_INCLUDE "")
    endif()
    configure_file("${res_MANIFEST}" "${out}.manifest" @ONLY)
    configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in" "${out}.rc" @ONLY)
    target_sources(${target} PRIVATE "${out}.rc")
    set_property(SOURCE "${out}.rc" APPEND PROPERTY OBJECT_DEPENDS
        "${out}.manifest" "${FERD_RC_ICON}" ${res_INCLUDE})
endfunction()
