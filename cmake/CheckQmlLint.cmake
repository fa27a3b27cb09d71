# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when qmllint reports anything about a QML file: by default every QML file git tracks in
# the source tree, else the files given. Unused imports count as warnings too.
# Usage: cmake -DQMLLINT=<qmllint> -DSOURCE_DIR=<tree> -DIMPORT_DIRS=<dir;...>
#              [-DGIT=<git>] [-DQML_FILES=<file;...>] -P CheckQmlLint.cmake

if(NOT DEFINED QML_FILES)
  execute_process(COMMAND "${GIT}" ls-files -- "*.qml"
    WORKING_DIRECTORY "${SOURCE_DIR}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ls-files failed in ${SOURCE_DIR}: ${errors}")
  endif()
  string(REGEX REPLACE "\n$" "" listing "${listing}")
  string(REPLACE "\n" ";" QML_FILES "${listing}")
endif()
list(LENGTH QML_FILES count)
if(count EQUAL 0)
  message(FATAL_ERROR "No QML files to check in ${SOURCE_DIR}")
endif()

set(import_args "")
foreach(directory IN LISTS IMPORT_DIRS)
  list(APPEND import_args -I "${directory}")
endforeach()

execute_process(
  COMMAND "${QMLLINT}" --unused-imports warning ${import_args} ${QML_FILES}
  WORKING_DIRECTORY "${SOURCE_DIR}"
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR output MATCHES "(^|\n)(Warning|Error):")
  # As qmllint wrote it: an error message would rewrap the lines and their markers.
  message(NOTICE "${output}")
  message(FATAL_ERROR "qmllint found warnings (exit status ${status})")
endif()
message(STATUS "${count} QML files, no qmllint warning")
