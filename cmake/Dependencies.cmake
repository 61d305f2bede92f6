# Every outside library comes from Debian's packages (scripts/setup installs them).
# Only src/platform links the device libraries; the engine links Lua and TinyXML.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)

find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(stb INTERFACE)
target_include_directories(stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})

if(MUDCRUSHER_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(MUDCRUSHER_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Adds every child folder that has a CMakeLists.txt, so a new subsystem folder
# needs no edit of its parent.
function(mud_add_child_folders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# The game directory: the program, its "Data" tree and its configuration files,
# ready to run (scripts/play starts the game from it).
set(MUD_GAME_DIR ${CMAKE_BINARY_DIR}/game)

# Targets that write generated files into the game's "Data" tree (textures,
# sounds, packs made by our tools); the game_data target depends on each.
function(mud_add_game_data target)
  set_property(GLOBAL APPEND PROPERTY MUD_GAME_DATA_TARGETS ${target})
endfunction()
