# A relocatable bundle under lib/sorvane (program, lib/, data/assets), with
# bin/sorvane_desktop linking into it and the desktop integration files.
include(GNUInstallDirs)
set(SORVANE_INSTALL_BUNDLE ${CMAKE_INSTALL_LIBDIR}/sorvane)
install(TARGETS sorvane_desktop RUNTIME DESTINATION ${SORVANE_INSTALL_BUNDLE})
install(TARGETS app sorvane_core sorvane_engine
  LIBRARY DESTINATION ${SORVANE_INSTALL_BUNDLE}/lib)
install(DIRECTORY ${SORVANE_LIB_DIR}/ DESTINATION ${SORVANE_INSTALL_BUNDLE}/lib
  FILES_MATCHING PATTERN "libsorvane_*.so")
install(DIRECTORY ${SORVANE_ASSETS_DIR}/ DESTINATION ${SORVANE_INSTALL_BUNDLE}/data/assets)
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK ../${SORVANE_INSTALL_BUNDLE}/sorvane_desktop
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/sorvane_desktop\" SYMBOLIC)
")
configure_file(${PROJECT_SOURCE_DIR}/packaging/sorvane.desktop.in
  ${CMAKE_BINARY_DIR}/packaging/${SORVANE_APPLICATION_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/sorvane.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/packaging/${SORVANE_APPLICATION_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${SORVANE_APPLICATION_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${SORVANE_APPLICATION_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/assets/src/tray_icon.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${SORVANE_APPLICATION_ID}.svg)
