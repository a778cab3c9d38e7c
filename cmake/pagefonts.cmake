# The page's fonts: the system's two fallbacks cut down to the characters of every text the
# game can draw, read from the literals of its sources as the compiler reads them (escapes
# too). Josefin Sans goes whole. The native build makes them for the test that checks them.
set(VEXIL_PAGE_DROID /usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf)
set(VEXIL_PAGE_SANS /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)

# Makes DIR/chars.txt and the two cut fonts in DIR, under TARGET.
function(vexil_page_fonts dir target)
  set(src ${CMAKE_SOURCE_DIR})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${src}/app/*.cpp ${src}/app/*.h ${src}/content/*.cpp
    ${src}/content/*.h ${src}/frame/*.cpp ${src}/frame/*.h ${src}/game/*.cpp ${src}/game/*.h
    ${src}/engine/*.cpp ${src}/engine/*.h ${src}/platform/*.cpp ${src}/platform/*.h
    ${src}/screens/*.cpp ${src}/screens/*.h)
  set(chars ${dir}/chars.txt)
  add_custom_command(OUTPUT ${chars}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND /usr/bin/python3 ${src}/tools/fonts/drawn_text.py ${chars} ${sources}
    DEPENDS ${src}/tools/fonts/drawn_text.py ${sources}
    COMMENT "Listing the characters the game can draw"
    VERBATIM)
  set(cut)
  foreach(font ${VEXIL_PAGE_DROID} ${VEXIL_PAGE_SANS})
    get_filename_component(name ${font} NAME)
    add_custom_command(OUTPUT ${dir}/${name}
      COMMAND /usr/bin/python3 -m fontTools.subset ${font} --text-file=${chars}
        --output-file=${dir}/${name}
      DEPENDS ${font} ${chars}
      COMMENT "Cutting ${name} down to the game's characters"
      VERBATIM)
    list(APPEND cut ${dir}/${name})
  endforeach()
  add_custom_target(${target} DEPENDS ${cut})
endfunction()
