# What `cmake --install` puts in place: the executables that this build made. The window's
# desktop entry and icons are installed by ui/.
include(GNUInstallDirs)
foreach(program FerdUpdator ferdupdate ferd-devsim)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()
