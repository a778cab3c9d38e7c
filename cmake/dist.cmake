# What a desktop installs beside the binary: the art, sound and fonts, the desktop entry, the
# icons, the metainfo with its screenshot, the manual page and the licence; and the .deb.
include(GNUInstallDirs)

set(VEXIL_DIST_SRC ${CMAKE_SOURCE_DIR}/dist)
set(VEXIL_DIST_OUT ${CMAKE_BINARY_DIR}/dist)
set(VEXIL_ID com.tavrilon.vexil)
set(VEXIL_ICON_SIZES 16 22 24 32 48 64 128 256 512)

# The icons are drawn from our own SVG when the art is; the window shows the 128 one.
if(VEXIL_GENERATE_ASSETS)
  set(icons)
  foreach(size ${VEXIL_ICON_SIZES})
    set(png ${VEXIL_ASSET_OUT}/icons/${size}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VEXIL_ASSET_OUT}/icons
      COMMAND ${VEXIL_RSVG_CONVERT} -w ${size} -h ${size} ${VEXIL_DIST_SRC}/vexil.svg -o ${png}
      DEPENDS ${VEXIL_DIST_SRC}/vexil.svg
      VERBATIM)
    list(APPEND icons ${png})
  endforeach()
  add_custom_target(vexil_icons DEPENDS ${icons})
  add_dependencies(vexil vexil_icons)
endif()

# The screenshot comes from the headless runner, the manual page from --help.
set(VEXIL_SHOT ${VEXIL_DIST_OUT}/screenshot.png)
add_custom_command(OUTPUT ${VEXIL_SHOT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VEXIL_DIST_OUT}
  COMMAND $<TARGET_FILE:vexil> --headless --script ${VEXIL_DIST_SRC}/screenshot.script
    --device iphone5 --seed 1 --assets ${VEXIL_ASSET_OUT}
    > ${VEXIL_DIST_OUT}/screenshot.trace
  WORKING_DIRECTORY ${VEXIL_DIST_OUT}
  DEPENDS vexil ${VEXIL_DIST_SRC}/screenshot.script
  COMMENT "Taking the screenshot of the metainfo"
  VERBATIM)
set(VEXIL_MAN ${VEXIL_DIST_OUT}/vexil.6.gz)
add_custom_command(OUTPUT ${VEXIL_MAN}
  COMMAND ${VEXIL_BASH} ${VEXIL_DIST_SRC}/manpage.sh $<TARGET_FILE:vexil> ${PROJECT_VERSION}
    ${VEXIL_DIST_OUT}/vexil.6
  COMMAND gzip -9nf ${VEXIL_DIST_OUT}/vexil.6
  DEPENDS vexil ${VEXIL_DIST_SRC}/manpage.sh
  COMMENT "Writing the manual page"
  VERBATIM)
add_custom_target(vexil_dist ALL DEPENDS ${VEXIL_SHOT} ${VEXIL_MAN})

set(SHOT_W 640)
set(SHOT_H 1136)
set(VERSION ${PROJECT_VERSION})
configure_file(${VEXIL_DIST_SRC}/${VEXIL_ID}.metainfo.xml.in
  ${VEXIL_DIST_OUT}/${VEXIL_ID}.metainfo.xml @ONLY)
# The changelog Debian wants beside the copyright file, from the version.
file(WRITE ${VEXIL_DIST_OUT}/changelog "vexil (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${PROJECT_VERSION}.\n\n -- Tavrilon <games@tavrilon.com>  Fri, 25 Dec 2026 12:00:00 +0000\n")
add_custom_command(OUTPUT ${VEXIL_DIST_OUT}/changelog.gz
  COMMAND gzip -9nkf ${VEXIL_DIST_OUT}/changelog
  DEPENDS ${VEXIL_DIST_OUT}/changelog
  VERBATIM)
add_custom_target(vexil_changelog ALL DEPENDS ${VEXIL_DIST_OUT}/changelog.gz)

set(share ${CMAKE_INSTALL_DATAROOTDIR})
install(TARGETS vexil RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${VEXIL_ASSET_OUT}/ DESTINATION ${share}/vexil PATTERN icons EXCLUDE)
install(FILES ${VEXIL_SHOT} DESTINATION ${share}/vexil)
install(FILES ${VEXIL_DIST_SRC}/${VEXIL_ID}.desktop DESTINATION ${share}/applications)
install(FILES ${VEXIL_DIST_OUT}/${VEXIL_ID}.metainfo.xml DESTINATION ${share}/metainfo)
foreach(size ${VEXIL_ICON_SIZES})
  install(FILES ${VEXIL_ASSET_OUT}/icons/${size}.png
    DESTINATION ${share}/icons/hicolor/${size}x${size}/apps RENAME ${VEXIL_ID}.png)
endforeach()
install(FILES ${VEXIL_DIST_SRC}/vexil.svg DESTINATION ${share}/icons/hicolor/scalable/apps
  RENAME ${VEXIL_ID}.svg)
install(FILES ${VEXIL_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${VEXIL_DIST_SRC}/copyright ${VEXIL_DIST_OUT}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The window needs its icon beside the art.
install(FILES ${VEXIL_ASSET_OUT}/icons/128.png DESTINATION ${share}/vexil/icons)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexil)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tavrilon <games@tavrilon.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "portrait arcade game: drag the ball, dodge the obstacles")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Drag the ball around the field while crates, triangles and pentagons fly\n"
  "across it. Power-ups, two currencies, a store, achievements, themes, three\n"
  "languages, a tutorial and the best scores.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.tavrilon.com/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Chinese text needs the fallback font, which the game finds where Debian puts it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-droid-fallback)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${VEXIL_DIST_SRC}/debian-layout.cmake)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
