# Installs the build into a scratch prefix and checks that the window's program, its desktop
# entry and the icon files that the entry names are where the desktop looks for them.
# Arguments: -DBUILD=<build folder> -DPREFIX=<scratch prefix>
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(entry "${PREFIX}/share/applications/ferdupdator.desktop")
foreach(path "${PREFIX}/bin/FerdUpdator" "${entry}")
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()

file(STRINGS "${entry}" exec REGEX "^Exec=")
file(STRINGS "${entry}" icon REGEX "^Icon=")
string(REPLACE "Exec=" "" exec "${exec}")
string(REPLACE "Icon=" "" icon "${icon}")
if(NOT EXISTS "${PREFIX}/bin/${exec}")
    message(FATAL_ERROR "the desktop entry starts '${exec}', which is not installed")
endif()
foreach(size 16 32 48 256)
    set(png "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${icon}.png")
    if(NOT EXISTS "${png}")
        message(FATAL_ERROR "icon missing: ${png}")
    endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
