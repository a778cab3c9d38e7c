# The images are drawn at build time from the SVG templates in assets/images: one command
# per theme fills them with the theme's palette and rasterises them at 1x, 2x and 4x.
find_program(VEXIL_RSVG_CONVERT rsvg-convert)
if(NOT VEXIL_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert is missing: install the Debian package librsvg2-bin "
    "(scripts/setup does).")
endif()
find_program(VEXIL_BASH bash REQUIRED)

set(VEXIL_ART_SRC ${CMAKE_SOURCE_DIR}/assets/images)
set(VEXIL_ART_TOOL ${CMAKE_SOURCE_DIR}/tools/art/render.sh)
foreach(kind themed pressable shared)
  file(GLOB VEXIL_ART_${kind} CONFIGURE_DEPENDS ${VEXIL_ART_SRC}/${kind}/*.svg)
endforeach()
set(VEXIL_ART_LOGO ${VEXIL_ART_SRC}/logo/logo.svg)

# Appends the three scales of picture BASE (a path without ".png") to the list VAR.
function(vexil_art_scales var base)
  set(${var} ${${var}} ${base}.png ${base}@2x.png ${base}@4x.png PARENT_SCOPE)
endfunction()

# Every column of the palette is an image set a theme draws from: a new column is a new set,
# with the logo its "logo" row names.
set(VEXIL_ART_PALETTE ${VEXIL_ART_SRC}/palette.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VEXIL_ART_PALETTE})
# The words of the palette's row KEY, the key left out, in VAR.
function(vexil_palette_row var key)
  file(STRINGS ${VEXIL_ART_PALETTE} row REGEX "^${key}[ \t]")
  string(REGEX REPLACE "[ \t]+" ";" row "${row}")
  list(REMOVE_AT row 0)
  set(${var} ${row} PARENT_SCOPE)
endfunction()
vexil_palette_row(VEXIL_ART_SETS key)
vexil_palette_row(logos logo)
foreach(theme ${VEXIL_ART_SETS})
  list(POP_FRONT logos logo)
  if(logo AND NOT logo STREQUAL "-")
    string(REGEX REPLACE "\\.png$" "" VEXIL_ART_LOGO_${theme} ${logo})
  endif()
endforeach()

set(VEXIL_ART_OUTPUTS)
foreach(theme ${VEXIL_ART_SETS})
  set(outs)
  set(sources ${VEXIL_ART_TOOL} ${VEXIL_ART_SRC}/palette.txt ${VEXIL_ART_themed}
    ${VEXIL_ART_pressable})
  foreach(svg ${VEXIL_ART_themed})
    get_filename_component(name ${svg} NAME_WLE)
    vexil_art_scales(outs ${VEXIL_ASSET_OUT}/images/${theme}${name})
  endforeach()
  foreach(svg ${VEXIL_ART_pressable})
    get_filename_component(name ${svg} NAME_WLE)
    vexil_art_scales(outs ${VEXIL_ASSET_OUT}/images/${theme}${name})
    vexil_art_scales(outs ${VEXIL_ASSET_OUT}/images/${theme}${name}over)
  endforeach()
  set(logo_args)
  set(logo ${VEXIL_ART_LOGO_${theme}})
  if(logo)
    set(logo_args --logo ${logo}.png)
    vexil_art_scales(outs ${VEXIL_ASSET_OUT}/${logo})
    list(APPEND sources ${VEXIL_ART_LOGO})
  endif()
  add_custom_command(OUTPUT ${outs}
    COMMAND ${VEXIL_BASH} ${VEXIL_ART_TOOL} --rsvg ${VEXIL_RSVG_CONVERT} --src ${VEXIL_ART_SRC}
      --out ${VEXIL_ASSET_OUT} --theme ${theme} ${logo_args}
    DEPENDS ${sources}
    COMMENT "Drawing the ${theme} theme's images"
    VERBATIM)
  list(APPEND VEXIL_ART_OUTPUTS ${outs})
endforeach()

set(outs)
foreach(svg ${VEXIL_ART_shared})
  get_filename_component(name ${svg} NAME_WLE)
  vexil_art_scales(outs ${VEXIL_ASSET_OUT}/images/${name})
endforeach()
add_custom_command(OUTPUT ${outs}
  COMMAND ${VEXIL_BASH} ${VEXIL_ART_TOOL} --rsvg ${VEXIL_RSVG_CONVERT} --src ${VEXIL_ART_SRC}
    --out ${VEXIL_ASSET_OUT} --shared
  DEPENDS ${VEXIL_ART_TOOL} ${VEXIL_ART_shared}
  COMMENT "Drawing the images shared by every theme"
  VERBATIM)
list(APPEND VEXIL_ART_OUTPUTS ${outs})

add_custom_target(vexil_art DEPENDS ${VEXIL_ART_OUTPUTS})
