# The music and the click are rendered at build time by our own synth from the scores in
# assets/audio, then encoded to MP3 by sox.
find_program(VEXIL_SOX sox)
if(NOT VEXIL_SOX)
  message(FATAL_ERROR "sox is missing: install the Debian packages sox and libsox-fmt-mp3 "
    "(scripts/setup does).")
endif()
execute_process(COMMAND ${VEXIL_SOX} -h OUTPUT_VARIABLE VEXIL_SOX_HELP ERROR_QUIET)
if(NOT VEXIL_SOX_HELP MATCHES "FILE FORMATS:[^\n]* mp3")
  message(FATAL_ERROR "sox cannot write MP3: install the Debian package libsox-fmt-mp3 "
    "(scripts/setup does).")
endif()

file(GLOB VEXIL_SYNTH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/synth/*.cpp)
add_executable(vexil_synth ${VEXIL_SYNTH_SOURCES})
target_include_directories(vexil_synth PRIVATE ${CMAKE_SOURCE_DIR})
# Optimised even in Debug builds, so rendering stays a matter of a second.
target_compile_options(vexil_synth PRIVATE -O2)
target_link_libraries(vexil_synth PRIVATE vexil_flags)

# VBR, around 130 kbit/s: in this mode LAME writes its info frame, whose encoder delay and padding
# let SDL_mixer's decoder (mpg123) return exactly the rendered samples, so the loop stays seamless.
set(VEXIL_MP3_QUALITY -5.2)

set(VEXIL_AUDIO_OUTPUTS)
foreach(pair menu:Vexil game:Vexil2 click:sidestick01)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 score)
  list(GET pair 1 name)
  set(src ${CMAKE_SOURCE_DIR}/assets/audio/${score}.score)
  set(wav ${CMAKE_BINARY_DIR}/synth/${name}.wav)
  set(mp3 ${VEXIL_ASSET_OUT}/audio/${name}.mp3)
  add_custom_command(OUTPUT ${mp3}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/synth ${VEXIL_ASSET_OUT}/audio
    COMMAND vexil_synth ${src} ${wav}
    COMMAND ${VEXIL_SOX} -q ${wav} -C ${VEXIL_MP3_QUALITY} ${mp3}
    DEPENDS vexil_synth ${src}
    COMMENT "Rendering audio/${name}.mp3"
    VERBATIM)
  list(APPEND VEXIL_AUDIO_OUTPUTS ${mp3})
endforeach()
add_custom_target(vexil_audio DEPENDS ${VEXIL_AUDIO_OUTPUTS})
