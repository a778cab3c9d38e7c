# The browser build (emcmake, from scripts/web): the same game on the page's backend, whose SDL
# runs on the page's canvas, with the libraries from the sysroot that scripts/web builds and
# the art, music and fonts of a native build packed beside the page.
set(VEXIL_WEB_SYSROOT "" CACHE PATH "The libraries built for the browser (scripts/web)")
set(VEXIL_WEB_ASSETS "" CACHE PATH "The generated assets of a native build")
if(NOT IS_DIRECTORY "${VEXIL_WEB_SYSROOT}/lib" OR NOT IS_DIRECTORY "${VEXIL_WEB_ASSETS}")
  message(FATAL_ERROR "The web build wants VEXIL_WEB_SYSROOT and VEXIL_WEB_ASSETS: run scripts/web.")
endif()
# scripts/web builds Release: the page's download is the wasm, and -g makes it ten times larger.
set(sys ${VEXIL_WEB_SYSROOT})

# What find_package and pkg-config give the native build, by the same names.
add_library(vexil_web_sdl INTERFACE)
target_include_directories(vexil_web_sdl SYSTEM INTERFACE ${sys}/include ${sys}/include/SDL2)
target_link_libraries(vexil_web_sdl INTERFACE ${sys}/lib/libSDL2_mixer.a ${sys}/lib/libSDL2_ttf.a
  ${sys}/lib/libharfbuzz.a ${sys}/lib/libSDL2_image.a ${sys}/lib/libSDL2.a ${sys}/lib/libfreetype.a
  ${sys}/lib/libpng16.a ${sys}/lib/libz.a)
add_library(PkgConfig::SDL2 ALIAS vexil_web_sdl)
add_library(vexil_web_box2d INTERFACE)
target_include_directories(vexil_web_box2d SYSTEM INTERFACE ${sys}/include)
target_link_libraries(vexil_web_box2d INTERFACE ${sys}/lib/libbox2d.a)
add_library(box2d::box2d ALIAS vexil_web_box2d)
add_library(vexil_web_json INTERFACE)
target_include_directories(vexil_web_json SYSTEM INTERFACE ${sys}/include)
add_library(nlohmann_json::nlohmann_json ALIAS vexil_web_json)

# Exceptions on: without them a throw aborts the page. No fused multiply-adds, as natively.
add_library(vexil_flags INTERFACE)
target_compile_options(vexil_flags INTERFACE -Wall -Wextra -Werror -Wno-missing-field-initializers
  -fexceptions -ffp-contract=off)
target_link_options(vexil_flags INTERFACE -fexceptions)

include(${CMAKE_SOURCE_DIR}/cmake/layers.cmake)
# The platform's core and the shared SDL module as natively; the page's requests stand in for
# the desktop's sockets, and platform/web/ is the backend.
include(${CMAKE_SOURCE_DIR}/cmake/platform.cmake)
set(VEXIL_WEB_SERVICES ${CMAKE_SOURCE_DIR}/platform/web/connect.cpp)
add_library(vexil_platform_page STATIC ${VEXIL_WEB_SERVICES})
target_link_libraries(vexil_platform_page PRIVATE vexil_platform_core)
target_link_libraries(vexil_platform_core INTERFACE vexil_platform_page)
add_library(vexil_platform INTERFACE)
target_link_libraries(vexil_platform INTERFACE vexil_platform_core)
vexil_platform_backend(web PkgConfig::SDL2 EXCLUDE "/connect\\.cpp$")
vexil_platform_backend(headless)

vexil_game_layers()
vexil_layer_root(app app)
add_library(vexil_app STATIC ${CMAKE_SOURCE_DIR}/app/options.cpp ${CMAKE_SOURCE_DIR}/app/lastnet.cpp
  ${CMAKE_SOURCE_DIR}/app/host.cpp ${CMAKE_SOURCE_DIR}/app/online.cpp ${CMAKE_SOURCE_DIR}/app/runs.cpp)
target_include_directories(vexil_app PUBLIC ${VEXIL_LAYERS}/app)
# The page's HTTP is its client's.
target_link_libraries(vexil_app PUBLIC vexil_screens PRIVATE vexil_platform_web)
# A build that plays online by default, as the window's does; ?online=URL in the page's query
# names another server, ?online= none.
set(VEXIL_ONLINE_URL "" CACHE STRING "The online game service's address the page plays on; empty: the local one")
# A page's replay names the version it must be played by, as the window's does.
target_compile_definitions(vexil_app PRIVATE VEXIL_VERSION="${PROJECT_VERSION}"
  VEXIL_ONLINE_URL="${VEXIL_ONLINE_URL}")

# The headless runner's replays played in Node by the page's build, for the tests that check
# that a run ends alike in both builds. Not part of the page.
add_executable(vexil_replay EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/app/web_replay.cpp)
set_target_properties(vexil_replay PROPERTIES OUTPUT_NAME vexil-replay SUFFIX .js)
target_link_libraries(vexil_replay PRIVATE vexil_app vexil_platform_headless)
target_link_options(vexil_replay PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0)
set_property(TARGET vexil_replay PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=/usr/share/nodejs")

# The page's files: the wasm and its script, the packed assets, the page itself.
set(VEXIL_WEB_PACK ${CMAKE_BINARY_DIR}/pack)
# The Chinese fallback is 4 MB whole and the sans one 700 KB: the page carries only the glyphs
# of the game's texts, at the paths the game looks for them.
include(${CMAKE_SOURCE_DIR}/cmake/pagefonts.cmake)
vexil_page_fonts(${VEXIL_WEB_PACK} vexil_web_fonts)

# A watched run plays on a headless host of its own, as in the window.
add_executable(vexil ${CMAKE_SOURCE_DIR}/app/web.cpp ${CMAKE_SOURCE_DIR}/app/watch.cpp)
set_target_properties(vexil PROPERTIES SUFFIX .js)
add_dependencies(vexil vexil_web_fonts)
target_link_libraries(vexil PRIVATE vexil_app vexil_platform_web vexil_platform_headless)
# SDL 2.26's audio asks for these helpers of Emscripten's by name; the list goes in a file, out
# of the way of the shell's and Ninja's dollars.
file(WRITE ${CMAKE_BINARY_DIR}/library-funcs.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
target_link_options(vexil PRIVATE -lidbfs.js -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/library-funcs.json
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']"
  "-sEXPORTED_RUNTIME_METHODS=['UTF8ToString','ccall','FS','FS_createPath','FS_createDataFile','addRunDependency','removeRunDependency']"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/http.js"
  "SHELL:--exclude-file *.mp3"
  "SHELL:--exclude-file *@2x.png"
  "SHELL:--exclude-file *@4x.png"
  "SHELL:--exclude-file ${VEXIL_WEB_ASSETS}/icons"
  "SHELL:--preload-file ${VEXIL_WEB_ASSETS}@/assets"
  "SHELL:--preload-file ${VEXIL_WEB_PACK}/DroidSansFallbackFull.ttf@${VEXIL_PAGE_DROID}"
  "SHELL:--preload-file ${VEXIL_WEB_PACK}/DejaVuSans.ttf@${VEXIL_PAGE_SANS}")
set_property(TARGET vexil APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/pre.js
  ${CMAKE_SOURCE_DIR}/web/http.js
  ${VEXIL_WEB_PACK}/DroidSansFallbackFull.ttf ${VEXIL_WEB_PACK}/DejaVuSans.ttf)
# emcc's JS optimiser needs Debian's acorn, which Node 20 finds only when told where.
set_property(TARGET vexil PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=/usr/share/nodejs")


# The page as an app a phone installs: its manifest, its icons (the light theme's ball on the
# light field, drawn from the game's own template) and a service worker that keeps the page,
# wasm and data for offline play.
file(READ ${CMAKE_SOURCE_DIR}/assets/images/themed/ball.svg VEXIL_WEB_BALL)
file(STRINGS ${CMAKE_SOURCE_DIR}/assets/images/palette.txt VEXIL_WEB_PALETTE REGEX "^ball")
foreach(row ${VEXIL_WEB_PALETTE})
  string(REGEX MATCH "^([A-Za-z]+)[ ]+([^ ]+)" _ "${row}")
  string(REPLACE "@${CMAKE_MATCH_1}@" "${CMAKE_MATCH_2}" VEXIL_WEB_BALL "${VEXIL_WEB_BALL}")
endforeach()
string(REGEX REPLACE "<svg[^>]*>" "" VEXIL_WEB_BALL "${VEXIL_WEB_BALL}")
string(REPLACE "</svg>" "" VEXIL_WEB_BALL "${VEXIL_WEB_BALL}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/assets/images/themed/ball.svg ${CMAKE_SOURCE_DIR}/assets/images/palette.txt)
# A maskable icon may lose all but its middle 80 %: the ball keeps well inside it there. Both
# put it in the middle.
set(VEXIL_WEB_ICONS)
foreach(icon "any;128" "maskable;92")
  list(GET icon 0 purpose)
  list(GET icon 1 size)
  math(EXPR at "(160 - ${size}) / 2")
  file(WRITE ${CMAKE_BINARY_DIR}/icon-${purpose}.svg
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"160\" height=\"160\" viewBox=\"0 0 160 160\">\n"
    "<rect width=\"160\" height=\"160\" fill=\"#f5f5f5\"/>\n"
    "<svg x=\"${at}\" y=\"${at}\" width=\"${size}\" height=\"${size}\" viewBox=\"0 0 100 100\">"
    "${VEXIL_WEB_BALL}</svg>\n</svg>\n")
endforeach()
foreach(icon "any;192" "any;512" "maskable;512")
  list(GET icon 0 purpose)
  list(GET icon 1 px)
  set(png ${CMAKE_BINARY_DIR}/icon-${purpose}-${px}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND rsvg-convert -w ${px} -h ${px} -o ${png} ${CMAKE_BINARY_DIR}/icon-${purpose}.svg
    DEPENDS ${CMAKE_BINARY_DIR}/icon-${purpose}.svg
    VERBATIM)
  list(APPEND VEXIL_WEB_ICONS ${png})
endforeach()

# The sounds are not in the data the first frame waits for: the page fetches them beside it,
# and the browser decodes them while the game runs. The desktop's icons (a full native build
# makes them) have no use in a page.
file(GLOB VEXIL_WEB_SOUND_SOURCES CONFIGURE_DEPENDS ${VEXIL_WEB_ASSETS}/audio/*.mp3)
set(VEXIL_WEB_SOUNDS)
foreach(sound ${VEXIL_WEB_SOUND_SOURCES})
  get_filename_component(name ${sound} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/audio/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${sound} ${CMAKE_BINARY_DIR}/audio/${name}
    DEPENDS ${sound}
    VERBATIM)
  list(APPEND VEXIL_WEB_SOUNDS ${CMAKE_BINARY_DIR}/audio/${name})
endforeach()

# The images of each scale in a package of their own: the page loads, before main, only the one
# its screen's scale draws with (a phone at 3x uses the @2x images, one at 4x the @4x ones, a
# desktop at 1x neither), so the first frame waits for a third of the data, and unpacks a third
# of the files. The others are in the offline copy for a device that needs them.
set(VEXIL_WEB_SCALES)
foreach(scale 2x 4x)
  file(GLOB_RECURSE images RELATIVE ${VEXIL_WEB_ASSETS} CONFIGURE_DEPENDS
    ${VEXIL_WEB_ASSETS}/*@${scale}.png)
  list(FILTER images EXCLUDE REGEX "^icons/")
  set(staged)
  foreach(image ${images})
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/scale${scale}/${image}
      COMMAND ${CMAKE_COMMAND} -E copy ${VEXIL_WEB_ASSETS}/${image}
        ${CMAKE_BINARY_DIR}/scale${scale}/${image}
      DEPENDS ${VEXIL_WEB_ASSETS}/${image}
      VERBATIM)
    list(APPEND staged ${CMAKE_BINARY_DIR}/scale${scale}/${image})
  endforeach()
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/vexil-${scale}.data ${CMAKE_BINARY_DIR}/vexil-${scale}.js
    COMMAND ${EMSCRIPTEN_ROOT_PATH}/tools/file_packager vexil-${scale}.data
      --preload scale${scale}@/assets --js-output=vexil-${scale}.js --no-node
    DEPENDS ${staged}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    VERBATIM)
  list(APPEND VEXIL_WEB_SCALES ${CMAKE_BINARY_DIR}/vexil-${scale}.data
    ${CMAKE_BINARY_DIR}/vexil-${scale}.js)
endforeach()

set(VEXIL_WEB_PAGE ${CMAKE_BINARY_DIR}/index.html ${CMAKE_BINARY_DIR}/manifest.webmanifest)
add_custom_command(OUTPUT ${VEXIL_WEB_PAGE}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/index.html
    ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest ${CMAKE_BINARY_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest
  VERBATIM)
# The cache is named after what it holds, so a new build is a new cache that replaces the old.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/sw.js
  COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_BINARY_DIR} -DSRC=${CMAKE_SOURCE_DIR}/web/sw.js
    -P ${CMAKE_SOURCE_DIR}/cmake/webcache.cmake
  DEPENDS vexil ${VEXIL_WEB_PAGE} ${VEXIL_WEB_ICONS} ${VEXIL_WEB_SOUNDS} ${VEXIL_WEB_SCALES}
    ${CMAKE_SOURCE_DIR}/web/sw.js
    ${CMAKE_SOURCE_DIR}/cmake/webcache.cmake
  VERBATIM)
add_custom_target(vexil_web_page ALL DEPENDS ${CMAKE_BINARY_DIR}/sw.js)
