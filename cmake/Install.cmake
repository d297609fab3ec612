# What `cmake --install` puts in place: the executables that this build made. The window's
# desktop entry and icons are installed by ui/.
include(GNUInstallDirs)
foreach(program FerdUpdator ferdupdate ferd-devsim)
    if(TARGET ${program})
        set(component updator)
        if(program STREQUAL "ferd-devsim")
            set(component devsim)  # its own package: users of real devices do not need it
        endif()
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT ${component})
    endif()
endforeach()
