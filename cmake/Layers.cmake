# Include roots per layer. Each folder's headers are reached as "folder/file.h" through a root of
# its own (build/layers/<folder>/<folder> links to the source folder), and a target receives the
# roots of itself and of what it links. A header of a layer that a target does not link is then
# not found, so an include against the direction of dependencies fails to build.
# scripts/check-layers.sh holds the same arrows for the direct includes of each folder. The
# session layer links engine, midi and platform, and the window and ferdupdate link the session:
# protocol <- engine <- session <- {cli, ui}, midi and platform <- session.
set(FERD_LAYER_ROOTS "${CMAKE_BINARY_DIR}/layers")

# The include root through which "<folder>/..." resolves; the link is made again on every
# configure, so that it follows a moved source tree.
function(ferd_layer_root folder out_var)
    set(root "${FERD_LAYER_ROOTS}/${folder}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
    set(${out_var} "${root}" PARENT_SCOPE)
endfunction()

# Gives target the include root of folder, passed on to whatever links target.
function(ferd_layer_headers target folder)
    ferd_layer_root(${folder} root)
    target_include_directories(${target} PUBLIC "${root}")
endfunction()
