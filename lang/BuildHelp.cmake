# Compiles one help project: cmake -DCHMCMD=... -DSOURCE=<help folder> -DWORK=<scratch folder>
#   -DOUTPUT=<.chm> -P BuildHelp.cmake
# chmcmd writes into its current folder and may leave an empty file with a failing exit code
# behind, so the result is judged by the file it wrote, not by the exit code.
file(REMOVE_RECURSE ${WORK})
file(COPY ${SOURCE}/ DESTINATION ${WORK})
file(GLOB projects ${WORK}/*.hhp)
list(LENGTH projects count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${SOURCE} must hold exactly one .hhp project")
endif()
file(STRINGS ${projects} compiled REGEX "^Compiled file=")
string(REGEX REPLACE "^Compiled file=" "" compiled "${compiled}")
string(STRIP "${compiled}" compiled)
if(compiled STREQUAL "")
  message(FATAL_ERROR "${projects} names no compiled file")
endif()
execute_process(COMMAND ${CHMCMD} ${projects} WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(built ${WORK}/${compiled})
if(NOT EXISTS ${built})
  message(FATAL_ERROR "chmcmd wrote no ${compiled} (exit code ${result}):\n${output}")
endif()
file(SIZE ${built} size)
if(size EQUAL 0)
  message(FATAL_ERROR "chmcmd left an empty ${compiled} (exit code ${result}):\n${output}")
endif()
file(COPY_FILE ${built} ${OUTPUT})
