# Client code for a Wayland protocol from its XML description:
#   pavo_wayland_protocol(TARGET XML NAME)
# adds NAME-client-protocol.h and NAME-protocol.c (wayland-scanner's output)
# to TARGET, with the folder of the header on its include path.
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

function(pavo_wayland_protocol target xml name)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/wayland)
    file(MAKE_DIRECTORY ${out})
    add_custom_command(OUTPUT ${out}/${name}-client-protocol.h
                       COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${out}/${name}-client-protocol.h
                       DEPENDS ${xml} VERBATIM)
    add_custom_command(OUTPUT ${out}/${name}-protocol.c
                       COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${out}/${name}-protocol.c
                       DEPENDS ${xml} VERBATIM)
    target_sources(${target} PRIVATE ${out}/${name}-client-protocol.h ${out}/${name}-protocol.c)
    target_include_directories(${target} PRIVATE ${out})
endfunction()
