# What `cmake --install` puts in place, and the Debian package `cpack -G DEB` makes of it
# (lumo_VERSION_ARCH.deb in the build directory).
include(GNUInstallDirs)

# The package's Maintainer and the contact of its copyright and changelog: the project itself.
set(LUMO_CONTACT "The lumo project <maintainers@lumo.invalid>")
set(LUMO_APPSTREAM_ID org.lumo_project.lumo)

# The manual page names the version, the changelog and the copyright the contact. The first two
# are compressed as Debian keeps them: best compression, no name or time stamp, so that two
# builds give the same bytes.
foreach(name lumo.1 changelog copyright)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${name}.in ${CMAKE_BINARY_DIR}/${name} @ONLY)
endforeach()
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(name lumo.1 changelog)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}.gz
        COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_BINARY_DIR}/${name} > ${CMAKE_BINARY_DIR}/${name}.gz
        DEPENDS ${CMAKE_BINARY_DIR}/${name} VERBATIM)
    list(APPEND PACKED_DOCS ${CMAKE_BINARY_DIR}/${name}.gz)
endforeach()
add_custom_target(packed_docs ALL DEPENDS ${PACKED_DOCS})

install(TARGETS lumo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Every object the compiler wrote carries a .comment naming it; the installed program needs none.
find_program(OBJCOPY_PROGRAM objcopy REQUIRED)
install(CODE "execute_process(COMMAND ${OBJCOPY_PROGRAM} --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lumo\" COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${CMAKE_BINARY_DIR}/lumo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lumo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lumo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME ${LUMO_APPSTREAM_ID}.metainfo.xml)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lumo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/copyright
        ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME lumo)
set(CPACK_PACKAGE_VENDOR "The lumo project")
set(CPACK_PACKAGE_CONTACT "${LUMO_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture viewer for GIF files from the MS-DOS era")
set(CPACK_PACKAGE_DESCRIPTION "lumo shows GIF87a pictures, and GIF89a ones with their transparency and\n\
animation, in EGA, VGA and Super-VGA screen modes on an emulated PC of its\n\
own, in a window, in a terminal or headless from a key script. It scrolls and\n\
zooms pictures, adjusts their colours, runs slide shows from a text-mode file\n\
menu and saves the screen in seven paint-program formats.")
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
