# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when an executable of the build carries an empty or relative RPATH/RUNPATH entry: the
# dynamic loader reads either against the current folder, so starting the program from a folder
# that holds a library of the same name would load that library.
# Usage: cmake -DREADELF=<readelf> -DEXECUTABLES=<file with one path a line> -P CheckRunpaths.cmake

file(STRINGS "${EXECUTABLES}" executables)
set(faults "")
foreach(executable IN LISTS executables)
  if(NOT EXISTS "${executable}")
    string(APPEND faults "${executable}: not built\n")
    continue()
  endif()
  execute_process(COMMAND "${READELF}" -d "${executable}"
    OUTPUT_VARIABLE dynamic RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    string(APPEND faults "${executable}: readelf failed: ${errors}\n")
    continue()
  endif()
  string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\\((RPATH|RUNPATH)\\)[^[]*\\[([^]]*)\\]$" "\\1;\\2" parsed "${entry}")
    list(GET parsed 0 kind)
    list(LENGTH parsed fields)
    set(value "")
    if(fields GREATER 1)
      list(GET parsed 1 value)
    endif()
    if(value STREQUAL "" OR value MATCHES "^:" OR value MATCHES ":$" OR value MATCHES "::")
      string(APPEND faults "${executable}: ${kind} has an empty entry: [${value}]\n")
    endif()
    string(REPLACE ":" ";" directories "${value}")
    foreach(directory IN LISTS directories)
      # $ORIGIN is the executable's own folder, not the current one.
      if(NOT directory STREQUAL "" AND NOT directory MATCHES "^(/|\\$ORIGIN(/|$)|\\$\\{ORIGIN\\}(/|$))")
        string(APPEND faults "${executable}: ${kind} has a relative entry: ${directory}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

list(LENGTH executables count)
if(count EQUAL 0)
  message(FATAL_ERROR "No executables listed in ${EXECUTABLES}")
endif()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "Unsafe library search paths:\n${faults}")
endif()
message(STATUS "${count} executables, no empty or relative RPATH/RUNPATH entry")
