# Builds the game directory: data/ becomes its "Data" tree, config.cfg and
# Actions.cfg from data/ go beside the program when they are not there yet (the
# game writes them back, so a rebuild keeps the player's settings); the demo's
# bindings stay in "Data" as well.
file(GLOB_RECURSE mud_data_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/*)
set(mud_data_stamp ${CMAKE_BINARY_DIR}/game_data.stamp)
add_custom_command(
  OUTPUT ${mud_data_stamp}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/data -DGAME=${MUD_GAME_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/CopyGameData.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${mud_data_stamp}
  DEPENDS ${mud_data_sources} ${PROJECT_SOURCE_DIR}/cmake/CopyGameData.cmake
  COMMENT "Copying the demo data into the game directory")
add_custom_target(game_data ALL DEPENDS ${mud_data_stamp})
get_property(mud_generated GLOBAL PROPERTY MUD_GAME_DATA_TARGETS)
if(mud_generated)
  add_dependencies(game_data ${mud_generated})
endif()
