# The game's layers above the platform, one library each, linked only to the layers below:
# app over screens over game over content over frame over the platform. No library sees the
# source root; each has an include root of its own in the build tree holding its folder, and
# gets those of the layers below through its links, so an include upward does not compile.
set(VEXIL_LAYERS ${CMAKE_BINARY_DIR}/layers)

# vexil_layer_root(ROOT FOLDER) makes ${VEXIL_LAYERS}/ROOT/FOLDER a link to the source's FOLDER,
# so that the root resolves "FOLDER/..." includes and nothing else.
function(vexil_layer_root root folder)
  get_filename_component(parent ${VEXIL_LAYERS}/${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${VEXIL_LAYERS}/${root}/${folder} SYMBOLIC)
endfunction()

# vexil_layer(NAME BELOW) builds the folder NAME into vexil_NAME over the library BELOW.
function(vexil_layer name below)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cpp)
  vexil_layer_root(${name} ${name})
  add_library(vexil_${name} STATIC ${sources})
  target_include_directories(vexil_${name} PUBLIC ${VEXIL_LAYERS}/${name})
  target_link_libraries(vexil_${name} PUBLIC ${below})
endfunction()

# The platform's root, for its own target to use.
vexil_layer_root(platform platform)

include(${CMAKE_CURRENT_LIST_DIR}/powerups.cmake)

macro(vexil_game_layers)
  vexil_layer(frame vexil_platform)
  vexil_layer(content vexil_frame)
  vexil_layer(game vexil_content)
  vexil_powerup_rows(vexil_game ${CMAKE_SOURCE_DIR})
  vexil_layer(screens vexil_game)
endmacro()
