# Install packages for the device: a cabinet file made with gcab at build time holding the
# package's files under their names on the device and a manifest, "_setup.gdm", that the device's
# installer ("\Windows\wceload.exe" of the emulator) follows. The manifest is text, one entry a
# line, fields separated by a tab:
#
#   app       <application name>
#   file      <name in the cabinet>  <device folder>  [keep-newer]
#   setup     <name in the cabinet>  (the setup routine; run from the extracted copy, not copied)
#   shortcut  <device path of the .lnk file>  <device path of its target>
#
# keep-newer leaves a device file in place when it is newer than the cabinet's copy. A name in
# the cabinet is a relative path without empty, "." or ".." parts; the installer refuses a
# manifest with any other entry (emulator/PackageManifest.h). Here the entries are written with
# "|" between the fields.
#
#   gd_add_cab_package(<name> <output variable>
#     MANIFEST <entry>...                    "file|PPCCapture.dll|\\Windows|keep-newer"
#     CONTENTS <name in cabinet> <file>...   PPCCapture.dll $<TARGET_FILE:CECapture>
#     DEPENDS <target>...)
# sets <output variable> to the cabinet's path (<binary dir>/<name>.cab).
set(GD_CAB_MANIFEST_NAME "_setup.gdm")

function(gd_add_cab_package name outVar)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "MANIFEST;CONTENTS;DEPENDS")
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${name}-stage)
  set(cab ${CMAKE_CURRENT_BINARY_DIR}/${name}.cab)
  set(manifest "")
  foreach(entry IN LISTS arg_MANIFEST)
    string(REPLACE "|" "\t" entry "${entry}")
    string(APPEND manifest "${entry}\n")
  endforeach()
  set(manifestFile ${CMAKE_CURRENT_BINARY_DIR}/${name}${GD_CAB_MANIFEST_NAME})
  file(GENERATE OUTPUT ${manifestFile} CONTENT "${manifest}")

  set(copies COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${cab} COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${manifestFile} ${stage}/${GD_CAB_MANIFEST_NAME})
  set(names ${GD_CAB_MANIFEST_NAME})
  set(sources ${manifestFile})
  list(LENGTH arg_CONTENTS count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET arg_CONTENTS ${i} cabName)
    list(GET arg_CONTENTS ${j} source)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy ${source} ${stage}/${cabName})
    list(APPEND names ${cabName})
    list(APPEND sources ${source})
  endforeach()
  add_custom_command(OUTPUT ${cab}
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${GCAB_EXECUTABLE} --create --zip ${cab} ${names}
    DEPENDS ${sources} ${arg_DEPENDS}
    COMMENT "Packing ${name}.cab"
    VERBATIM)
  set(${outVar} ${cab} PARENT_SCOPE)
endfunction()
