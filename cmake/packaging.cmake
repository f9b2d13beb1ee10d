# The Debian package: exactly what `cmake --install` puts in place, made in
# the build tree with `cpack` (or `cmake --build build --target package`).
# Included from the top CMakeLists.txt after every folder, so that its last
# install step, compressing the manual pages and the changelog, runs after
# every other install rule.

# The changelog is signed by the maintainer too; a local build's address (its
# host no domain) gets the reserved host ".invalid" there instead, which says
# as much and which Debian's changelog parsers take.
string(REGEX REPLACE "@([^.>]+)>$" "@\\1.invalid>" pavo_signature "${PAVO_MAINTAINER}")
set(PAVO_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/pavocube)
set(pavo_packaging ${CMAKE_BINARY_DIR}/packaging)

# The changelog, a Debian native one, made from NEWS: each "Pavo Cube VERSION
# (YYYY-MM-DD)" line starts a release, the lines below it up to the next one
# are its changes. The newest release must be the version being built.
function(pavo_changelog_from_news news out)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${news})
    file(READ ${news} text)
    set(text "\n${text}") # every heading, the first too, follows a line break
    set(heading_regex "\nPavo Cube ([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)[ \t]*\n")
    set(changelog "")
    string(REGEX MATCH "${heading_regex}" heading "${text}")
    if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "NEWS: the newest release is \"${CMAKE_MATCH_1}\", not ${PROJECT_VERSION}: "
                            "add a line \"Pavo Cube ${PROJECT_VERSION} (YYYY-MM-DD)\" with its changes")
    endif()
    while(heading)
        set(version ${CMAKE_MATCH_1})
        set(date ${CMAKE_MATCH_2})
        string(FIND "${text}" "${heading}" at)
        string(LENGTH "${heading}" length)
        math(EXPR at "${at} + ${length} - 1") # keep the line break for the next heading
        string(SUBSTRING "${text}" ${at} -1 text)
        # This release's changes: up to the next heading.
        string(REGEX MATCH "${heading_regex}" heading "${text}")
        if(heading)
            string(FIND "${text}" "${heading}" end)
            string(SUBSTRING "${text}" 0 ${end} changes)
        else()
            set(changes "${text}")
        endif()
        string(STRIP "${changes}" changes)
        if(NOT changes MATCHES "^\\* ")
            message(FATAL_ERROR "NEWS: Pavo Cube ${version} lists no changes (lines starting \"* \")")
        endif()
        string(REGEX REPLACE "\n([^\n])" "\n  \\1" changes "${changes}")
        execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -R -d ${date}
                        OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        string(APPEND changelog "pavocube (${version}) unstable; urgency=medium\n\n  ${changes}\n\n"
                                " -- ${pavo_signature}  ${stamp}\n\n")
    endwhile()
    string(STRIP "${changelog}" changelog)
    file(CONFIGURE OUTPUT ${out} CONTENT "${changelog}\n" @ONLY)
endfunction()
pavo_changelog_from_news(${CMAKE_SOURCE_DIR}/NEWS ${pavo_packaging}/changelog)

# The copyright file, in Debian's machine-readable form, with the licence text
# of LICENSE (its paragraphs, each line indented, blank lines as " .").
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE PAVO_MIT_TEXT)
string(REGEX REPLACE "^.*Copyright[^\n]*\n" "" PAVO_MIT_TEXT "${PAVO_MIT_TEXT}")
string(STRIP "${PAVO_MIT_TEXT}" PAVO_MIT_TEXT)
string(REGEX REPLACE "\n\n" "\n.\n" PAVO_MIT_TEXT "${PAVO_MIT_TEXT}")
string(REPLACE "\n" "\n " PAVO_MIT_TEXT " ${PAVO_MIT_TEXT}")
configure_file(${CMAKE_SOURCE_DIR}/resources/debian/copyright.in ${pavo_packaging}/copyright @ONLY)

install(FILES ${pavo_packaging}/copyright ${pavo_packaging}/changelog DESTINATION ${PAVO_DOC_DIR})

# The last install step: Debian wants manual pages and changelogs compressed,
# by gzip -9n (no name, no time: the same bytes on every build). Only what this
# install put there is compressed, whatever the folder holds besides.
string(CONFIGURE [[
    set(pavo_compressed "")
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        if((file MATCHES "/@CMAKE_INSTALL_MANDIR@/" AND NOT file MATCHES "\\.gz$" OR
            file MATCHES "/@PAVO_DOC_DIR@/changelog$") AND NOT IS_SYMLINK "$ENV{DESTDIR}${file}")
            execute_process(COMMAND gzip -9nf "$ENV{DESTDIR}${file}" COMMAND_ERROR_IS_FATAL ANY)
            message(STATUS "Compressed: $ENV{DESTDIR}${file}.gz")
            set(file "${file}.gz")
        endif()
        list(APPEND pavo_compressed "${file}")
    endforeach()
    set(CMAKE_INSTALL_MANIFEST_FILES "${pavo_compressed}")
]] pavo_compress @ONLY)
install(CODE "${pavo_compress}")

set(CPACK_PACKAGE_NAME pavocube)
set(CPACK_PACKAGE_VENDOR "Pavo Cube")
set(CPACK_PACKAGE_CONTACT "${PAVO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PAVO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D picture-cube screen saver with its own software renderer")
# One line each as it stands in the package (lintian: 80 columns at most).
set(CPACK_PACKAGE_DESCRIPTION [[
Picture cubes tumble on an orbit, their faces showing your pictures or video
frames, while a train of small lit boxes chases along a looping path. It runs
full screen on every monitor, as an xscreensaver hack with its own settings
pane, and as a settings dialog with a live preview and a speed test, on X11
and Wayland desktops.

Also in the package: pavocube-render, which draws the same scene without a
display into pictures or straight into a video file.]])
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_STRIP_FILES ON)
# The [run] section of deps/debian-packages.txt: what the programs load at run
# time (Qt's platform and image plug-ins, the dialog's fonts), which no library
# scan finds. The libraries they link come from dpkg-shlibdeps.
function(pavo_run_packages list out)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
    file(STRINGS ${list} lines)
    set(section "")
    set(packages "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "#.*" "" line "${line}")
        string(STRIP "${line}" line)
        if(line MATCHES "^\\[(.*)\\]$")
            set(section ${CMAKE_MATCH_1})
        elseif(line AND section STREQUAL "run")
            list(APPEND packages ${line})
        endif()
    endforeach()
    list(JOIN packages ", " packages)
    set(${out} "${packages}" PARENT_SCOPE)
endfunction()
pavo_run_packages(${CMAKE_SOURCE_DIR}/deps/debian-packages.txt CPACK_DEBIAN_PACKAGE_DEPENDS)
# The saver's Wayland buffers go through Qt's platform interface, a class
# without a stable ABI: the package holds to the Qt it was built with, as
# Debian's own packages built on Qt's private headers do.
find_package(Qt6 QUIET COMPONENTS Core)
if(Qt6Core_VERSION)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-base-abi (= ${Qt6Core_VERSION})")
endif()
# The hack needs xscreensaver; the saver, the dialog and the tool do not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xscreensaver")
find_program(PAVO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PAVO_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
