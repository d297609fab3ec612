# One interface target that carries the project's warning flags; every target links it.
add_library(ferd_warnings INTERFACE)
target_compile_options(ferd_warnings INTERFACE
    -Wall -Wextra -Wpedantic
    -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wswitch-enum
    -Wnon-virtual-dtor -Woverloaded-virtual)
if(FERD_WERROR)
    target_compile_options(ferd_warnings INTERFACE -Werror)
endif()
