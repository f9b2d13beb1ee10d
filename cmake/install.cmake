# Where an install puts the programs. Each program keeps its help file and the
# video plugin beside it in a folder of its own, PAVO_INSTALL_DIR, as it
# expects: it finds that folder through /proc/self/exe, which names the real
# file, so links to it work. bin/ (and xscreensaver's hack folder) get links.
include(GNUInstallDirs)
set(PAVO_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/pavocube
    CACHE STRING "Folder of the programs, their help file and plugin")

# A packager names the real maintainer; the default is a local build's, which
# lintian refuses as bogus-mail-host. Set here, before the folders, so that
# the package's test sees it on the first configure too.
set(PAVO_MAINTAINER "Pavo Cube developers <pavocube@localhost>"
    CACHE STRING "The package's maintainer and the changelog's signature: Name <address>")

# pavo_install_links(NAME LINK...): installs each LINK (a path under the
# prefix, such as bin/NAME) as a relative symbolic link to NAME in
# PAVO_INSTALL_DIR. The prefix is the one of the install, not of the build.
function(pavo_install_links name)
    foreach(link IN LISTS ARGN)
        install(CODE "
            get_filename_component(dir \"\${CMAKE_INSTALL_PREFIX}/${link}\" DIRECTORY)
            file(RELATIVE_PATH target \"\${dir}\" \"\${CMAKE_INSTALL_PREFIX}/${PAVO_INSTALL_DIR}/${name}\")
            set(at \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link}\")
            file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${dir}\")
            message(STATUS \"Installing: \${at} -> \${target}\")
            file(CREATE_LINK \"\${target}\" \"\${at}\" SYMBOLIC)
        ")
    endforeach()
endfunction()
