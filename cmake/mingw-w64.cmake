# Cross-building for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix: the
# POSIX thread model, which std::thread and std::mutex need). Programs are linked static, one
# .exe each with no DLL beside it but the system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ferd_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ferd_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ferd_mingw}-g++-posix)
set(CMAKE_ASM_COMPILER ${ferd_mingw}-gcc-posix)
set(CMAKE_RC_COMPILER ${ferd_mingw}-windres)

# Libraries and headers come from the mingw sysroot (and the folders the build names itself),
# never from the host's /usr; programs such as the code generators are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${ferd_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The test programs run under Wine (scripts/build-windows.sh sets its prefix).
find_program(ferd_wine NAMES wine wine64)
if(ferd_wine)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ferd_wine})
endif()
