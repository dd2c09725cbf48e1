# Every binary of ours carries an ELF note with its file and product version, read back by
# GetAppVersion and by the loaded-module listing. gd_add_version_note(target) links it in.
configure_file(${CMAKE_CURRENT_LIST_DIR}/VersionNote.cpp.in
               ${CMAKE_BINARY_DIR}/generated/VersionNote.cpp @ONLY)
add_library(gd_version_note OBJECT ${CMAKE_BINARY_DIR}/generated/VersionNote.cpp)
target_link_libraries(gd_version_note PRIVATE glimmerdrift-platform-headers)

function(gd_add_version_note target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:gd_version_note>)
endfunction()
