# Each file of game/powerups/ is one row of the power-up table: the build lists them, so that
# a new power-up is its file and nothing else of the game's code.
# vexil_powerup_rows(TARGET REPO) gives TARGET, which compiles REPO/game/, the list.
function(vexil_powerup_rows target repo)
  file(GLOB rows CONFIGURE_DEPENDS ${repo}/game/powerups/*.cpp)
  set(text "// Made by the build: one line for each file of game/powerups/.\n")
  foreach(row ${rows})
    get_filename_component(name ${row} NAME_WE)
    string(APPEND text "VEXIL_POWERUP_ROW(${name})\n")
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/generated/game)
  # Written only when it changes, so that only the table is rebuilt for a new row.
  file(CONFIGURE OUTPUT ${dir}/powerup_rows.inc CONTENT "${text}")
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
