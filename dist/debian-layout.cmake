# Run by CPack on the staged tree before it makes the .deb: Debian keeps games in /usr/games.
# The binary still finds its data as ../share/vexil.
file(GLOB staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*/usr/bin"
  "${CPACK_TEMPORARY_DIRECTORY}/usr/bin")
foreach(bin ${staged})
  get_filename_component(usr ${bin} DIRECTORY)
  file(RENAME ${bin} ${usr}/games)
endforeach()
