# gd_add_folders(<folder>...): adds each listed folder of the current source folder to the
# build. Every folder is named explicitly; a listed folder without a CMakeLists.txt stops the
# configuration with a message naming it, rather than being skipped silently.
function(gd_add_folders)
  foreach(dir ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      file(RELATIVE_PATH where ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
      message(FATAL_ERROR "The build lists the folder '${where}', but it has no CMakeLists.txt "
                          "(missing or moved?). Restore it or remove it from the list in "
                          "${CMAKE_CURRENT_LIST_FILE}.")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()
