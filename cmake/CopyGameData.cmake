# cmake -DSOURCE=<data folder> -DGAME=<game directory> -P CopyGameData.cmake
cmake_minimum_required(VERSION 3.25)
set(root_files config.cfg Actions.cfg)
file(GLOB_RECURSE files RELATIVE ${SOURCE} ${SOURCE}/*)
foreach(file ${files})
  if(file IN_LIST root_files)
    if(NOT EXISTS ${GAME}/${file})
      configure_file(${SOURCE}/${file} ${GAME}/${file} COPYONLY)
    endif()
  endif()
  # The demo's bindings stay in the Data tree too: the game falls back on them
  # when the player's Actions.cfg binds no key.
  if(NOT file STREQUAL "config.cfg")
    configure_file(${SOURCE}/${file} ${GAME}/Data/${file} COPYONLY)
  endif()
endforeach()
