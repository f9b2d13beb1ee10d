# A Debian package of exactly what `cmake --install` puts in place, made in
# the build tree with `cpack -G DEB` (or `ninja package`).
set(CPACK_PACKAGE_NAME pavocube)
set(CPACK_PACKAGE_VENDOR "Pavo Cube")
set(CPACK_PACKAGE_CONTACT "Pavo Cube developers <pavocube@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D picture-cube screen saver with its own software renderer")
set(CPACK_PACKAGE_DESCRIPTION
    "Picture cubes tumble on an orbit, their faces showing your pictures or video frames, while a train \
of small lit boxes chases along a looping path. It runs full screen on every monitor, as an \
xscreensaver hack, and as a settings dialog with a live preview and a speed test.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver")
# Qt's xcb plug-in and the image plug-ins are loaded at run time, so no
# library scan finds them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins")
find_program(PAVO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PAVO_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
