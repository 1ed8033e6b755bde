# `cmake --install`: a relocatable bundle under lib/sorvane (the program, its
# libraries in lib/ beside it, data/assets), bin/sorvane_desktop linking into
# it, and the desktop integration files under share/. Every destination is
# relative to the prefix and every write goes through DESTDIR, so the same
# rules serve a staging directory, /usr/local and the .deb.
include(GNUInstallDirs)
# A private folder of its own, the same on every architecture: nothing else
# links against these libraries.
set(SORVANE_INSTALL_BUNDLE lib/sorvane)

install(TARGETS sorvane_desktop RUNTIME DESTINATION ${SORVANE_INSTALL_BUNDLE})
# The program finds these through its RUNPATH ($ORIGIN/lib), the libraries
# each other through theirs ($ORIGIN); libapp.so and the WebKit module are
# opened by path from the same folder.
install(TARGETS
    app
    sorvane_core
    sorvane_engine
    sorvane_facility_secure_store
    sorvane_facility_fullscreen
    sorvane_facility_screen_info
    sorvane_facility_tray
    sorvane_facility_url_launcher
    sorvane_facility_web_view
    sorvane_facility_window_manager
    sorvane_webkit
  LIBRARY DESTINATION ${SORVANE_INSTALL_BUNDLE}/lib)
install(DIRECTORY ${SORVANE_ASSETS_DIR}/ DESTINATION ${SORVANE_INSTALL_BUNDLE}/data/assets)

# A relative link, so the tree can be staged anywhere and still point into
# its own bundle.
file(RELATIVE_PATH SORVANE_BIN_TO_BUNDLE
  /${CMAKE_INSTALL_BINDIR} /${SORVANE_INSTALL_BUNDLE}/sorvane_desktop)
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bin}\")
  message(STATUS \"Installing: \${bin}/sorvane_desktop -> ${SORVANE_BIN_TO_BUNDLE}\")
  file(CREATE_LINK ${SORVANE_BIN_TO_BUNDLE} \"\${bin}/sorvane_desktop\" SYMBOLIC)
")

# Desktop entry and AppStream metainfo, both named by the application id that
# the GTK application, the notifications and the tray item use.
set(SORVANE_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/sorvane.desktop.in
  ${SORVANE_PACKAGING_DIR}/${SORVANE_APPLICATION_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/sorvane.metainfo.xml.in
  ${SORVANE_PACKAGING_DIR}/${SORVANE_APPLICATION_ID}.metainfo.xml @ONLY)
install(FILES ${SORVANE_PACKAGING_DIR}/${SORVANE_APPLICATION_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${SORVANE_PACKAGING_DIR}/${SORVANE_APPLICATION_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The launcher icon: the SVG itself, and PNGs rendered from it for the menus
# and docks that want a raster of their size.
set(SORVANE_APP_ICON ${PROJECT_SOURCE_DIR}/assets/src/app_icon.svg)
set(SORVANE_ICON_SIZES 16 22 24 32 48 64 128 256 512)
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: install librsvg2-bin (scripts/setup)")
endif()
set(rendered)
foreach(size ${SORVANE_ICON_SIZES})
  set(png ${SORVANE_PACKAGING_DIR}/icons/${size}x${size}/${SORVANE_APPLICATION_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SORVANE_PACKAGING_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} ${SORVANE_APP_ICON} -o ${png}
    DEPENDS ${SORVANE_APP_ICON}
    VERBATIM)
  list(APPEND rendered ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(app_icons ALL DEPENDS ${rendered})
install(FILES ${SORVANE_APP_ICON}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${SORVANE_APPLICATION_ID}.svg)

# The .deb (`cpack` in the build folder, or `cpack --preset release`). Its
# dependencies are what dpkg-shlibdeps finds our binaries linked against, plus
# what they load at run time without linking: TLS for libsoup and the WebP
# loader for pictures.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvane-desktop)
set(CPACK_PACKAGE_VENDOR Sorvane)
set(CPACK_PACKAGE_CONTACT "Sorvane <support@sorvane.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sorvane desktop client")
set(CPACK_PACKAGE_DESCRIPTION "Browse event streams, watch the dashboard, read metrics, look up
end users and get a desktop notification for every new event.")
set(CPACK_PACKAGE_VERSION ${SORVANE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The version the client itself reports: version, "+", build number.
set(CPACK_DEBIAN_PACKAGE_VERSION ${SORVANE_VERSION}+${SORVANE_BUILD_NUMBER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "glib-networking, webp-pixbuf-loader")
# Sessions are kept in the desktop's Secret Service.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | org.freedesktop.secrets")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
