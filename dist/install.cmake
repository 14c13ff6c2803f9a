# What `cmake --install` puts in place, and the Debian package `cpack -G DEB` makes of it
# (lumo_VERSION_ARCH.deb in the build directory).
include(GNUInstallDirs)

configure_file(${CMAKE_CURRENT_LIST_DIR}/lumo.1.in ${CMAKE_BINARY_DIR}/lumo.1 @ONLY)

install(TARGETS lumo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET lumo-window) # beside lumo, which looks for it there
    install(TARGETS lumo-window RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${CMAKE_BINARY_DIR}/lumo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lumo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lumo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME lumo)
set(CPACK_PACKAGE_VENDOR "The lumo project")
set(CPACK_PACKAGE_CONTACT "The lumo project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture viewer for GIF87a files from the MS-DOS era")
set(CPACK_PACKAGE_DESCRIPTION "lumo shows GIF87a pictures in EGA, VGA and Super-VGA screen modes\n\
on an emulated PC of its own, in a window, in a terminal or headless from a\n\
key script. It scrolls and zooms pictures, adjusts their colours, runs slide\n\
shows from a text-mode file menu and saves the screen in seven paint-program\n\
formats.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries the binary links come from dpkg-shlibdeps. The VGA console fonts are read at
# run time, and SDL2 is loaded with dlopen only when a window opens.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS console-setup-linux)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libsdl2-2.0-0)
include(CPack)
