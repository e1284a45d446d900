# Installation layout and the Debian package.
#
#   cmake --install build [--prefix DIR]        (default prefix /usr/local)
#   DESTDIR=/stage cmake --install build
#   cd build && cpack -G DEB                      (installs under /usr)
#
# A build without the window (MORVANE_GUI=OFF) installs only the command line,
# its manual page and the licence: a menu entry, icons and software-centre
# metadata would announce a window that such a build cannot open.
include(GNUInstallDirs)

set(MORVANE_APP_ID io.github.morvane.Morvane)
set(MORVANE_ICON_SIZES 16 22 24 32 48 64 128 256)
if(DEFINED MORVANE_GUI AND NOT MORVANE_GUI)
  set(MORVANE_INSTALL_DESKTOP OFF)
else()
  set(MORVANE_INSTALL_DESKTOP ON)
endif()

install(TARGETS morvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window program is started by `morvane`, never from PATH; the Debian
# package's Qt dependencies come from it.
if(TARGET morvane-window)
  install(TARGETS morvane-window RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/morvane)
endif()

# Manual pages are installed compressed, as man-db and Debian expect; -n keeps
# the archive free of time stamps so that builds are reproducible.
set(MORVANE_MANPAGE ${PROJECT_SOURCE_DIR}/data/morvane.1)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/morvane.1.gz
  COMMAND gzip -9 -n -c ${MORVANE_MANPAGE} > ${PROJECT_BINARY_DIR}/morvane.1.gz
  DEPENDS ${MORVANE_MANPAGE}
  COMMENT "Compressing the manual page")
add_custom_target(morvane_manpage ALL DEPENDS ${PROJECT_BINARY_DIR}/morvane.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/morvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian's place and name for the licence; as good a place as any elsewhere.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/morvane RENAME copyright)

if(MORVANE_INSTALL_DESKTOP)
  install(FILES ${PROJECT_SOURCE_DIR}/data/${MORVANE_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/data/${MORVANE_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/morvane.svg
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
  foreach(size IN LISTS MORVANE_ICON_SIZES)
    install(FILES ${PROJECT_SOURCE_DIR}/data/icons/morvane-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps RENAME morvane.png)
  endforeach()
endif()

# The Debian package. Library dependencies come from dpkg-shlibdeps; what the
# program loads at run time without linking it is named here: the X11 platform
# plugin (Qt's own packages only recommend it), Qt's Japanese translations and
# the Japanese gothic font.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR "The Morvane developers")
set(CPACK_PACKAGE_CONTACT "The Morvane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/morvane/morvane)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "disk-usage surveyor with a Japanese interface
Morvane walks a volume, a folder or a network share and shows how much space
every folder takes: a folder tree beside a share graph with the size, the
percentage of the whole, a bar and the file count of each folder. Its command
line prints the same survey as a text tree or as CSV.")
if(MORVANE_INSTALL_DESKTOP)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-ipafont-gothic")
  # Opening files through the desktop (xdg-open outside GNOME and KDE) and the
  # per-type file icons of the file list.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, adwaita-icon-theme | breeze-icon-theme")
endif()
include(CPack)
