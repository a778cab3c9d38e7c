# The engine and the platform's libraries by folder, for the native build and the browser's
# alike: the 2D engine (engine/, which knows no host), the platform's core (platform/*.cpp), the
# shared SDL module (platform/media/) and each backend's folder. The caller has made the
# targets named PkgConfig::SDL2, box2d::box2d and nlohmann_json, and the flags in vexil_flags.
vexil_layer_root(engine engine)
file(GLOB VEXIL_ENGINE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/*.cpp)
add_library(vexil_engine STATIC ${VEXIL_ENGINE_SOURCES})
target_include_directories(vexil_engine PUBLIC ${VEXIL_LAYERS}/engine)
target_link_libraries(vexil_engine PUBLIC vexil_flags PRIVATE box2d::box2d)

file(GLOB VEXIL_PLATFORM_CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp)
add_library(vexil_platform_core STATIC ${VEXIL_PLATFORM_CORE_SOURCES})
target_include_directories(vexil_platform_core PUBLIC ${VEXIL_LAYERS}/platform)
target_link_libraries(vexil_platform_core PUBLIC vexil_engine vexil_flags
  nlohmann_json::nlohmann_json)

file(GLOB VEXIL_PLATFORM_DESKTOP_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/desktop/*.cpp)

file(GLOB VEXIL_PLATFORM_MEDIA_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/media/*.cpp)
add_library(vexil_platform_media STATIC ${VEXIL_PLATFORM_MEDIA_SOURCES})
target_link_libraries(vexil_platform_media PUBLIC vexil_platform_core PRIVATE PkgConfig::SDL2)

# vexil_platform_NAME from platform/NAME/ (less any file matching EXCLUDE): the core and the
# shared module, no other backend, and the libraries named after them.
function(vexil_platform_backend name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXCLUDE" "")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/${name}/*.cpp)
  if(arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${arg_EXCLUDE}")
  endif()
  add_library(vexil_platform_${name} STATIC ${sources})
  target_link_libraries(vexil_platform_${name} PUBLIC vexil_platform_media PRIVATE
    ${arg_UNPARSED_ARGUMENTS})
endfunction()
