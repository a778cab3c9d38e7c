# Josefin Sans comes from the pinned npm package that scripts/setup installs.
set(VEXIL_JOSEFIN_SRC
  ${CMAKE_SOURCE_DIR}/assets/fonts/node_modules/@expo-google-fonts/josefin-sans/400Regular/JosefinSans_400Regular.ttf)
set(VEXIL_JOSEFIN_LICENCE_SRC
  ${CMAKE_SOURCE_DIR}/assets/fonts/node_modules/@expo-google-fonts/josefin-sans/LICENSE_FONT)
if(NOT EXISTS ${VEXIL_JOSEFIN_SRC})
  message(FATAL_ERROR "Josefin Sans is missing: run scripts/setup (it runs npm ci in assets/fonts).")
endif()
set(VEXIL_JOSEFIN_OUT ${VEXIL_ASSET_OUT}/fonts/JosefinSans-Regular.ttf)
add_custom_command(OUTPUT ${VEXIL_JOSEFIN_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy ${VEXIL_JOSEFIN_SRC} ${VEXIL_JOSEFIN_OUT}
  DEPENDS ${VEXIL_JOSEFIN_SRC}
  COMMENT "Copying Josefin Sans")
# Its licence goes beside it.
set(VEXIL_JOSEFIN_LICENCE_OUT ${VEXIL_ASSET_OUT}/fonts/JosefinSans-OFL.txt)
add_custom_command(OUTPUT ${VEXIL_JOSEFIN_LICENCE_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy ${VEXIL_JOSEFIN_LICENCE_SRC} ${VEXIL_JOSEFIN_LICENCE_OUT}
  DEPENDS ${VEXIL_JOSEFIN_LICENCE_SRC})
add_custom_target(vexil_fonts DEPENDS ${VEXIL_JOSEFIN_OUT} ${VEXIL_JOSEFIN_LICENCE_OUT})

# The page's cut fonts, made here too so that the tests can check them against the game.
execute_process(COMMAND /usr/bin/python3 -c "import fontTools.subset"
  RESULT_VARIABLE VEXIL_FONTTOOLS OUTPUT_QUIET ERROR_QUIET)
if(VEXIL_FONTTOOLS EQUAL 0)
  include(${CMAKE_SOURCE_DIR}/cmake/pagefonts.cmake)
  set(VEXIL_PAGE_FONTS_DIR ${CMAKE_BINARY_DIR}/page-fonts)
  vexil_page_fonts(${VEXIL_PAGE_FONTS_DIR} vexil_page_fonts)
else()
  message(STATUS "python3-fonttools is missing: the page's fonts are not made or checked")
endif()
