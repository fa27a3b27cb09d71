# SPDX-License-Identifier: GPL-3.0-or-later
# Shared build conventions: warnings, sanitizers, one static library per source folder, one
# Qt Test executable per test area.

add_library(tavrino_build_options INTERFACE)
target_compile_options(tavrino_build_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wno-missing-field-initializers)
target_compile_definitions(tavrino_build_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
if(TAVRINO_WERROR)
  target_compile_options(tavrino_build_options INTERFACE -Werror)
endif()
if(TAVRINO_SANITIZE)
  target_compile_options(tavrino_build_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tavrino_build_options INTERFACE -fsanitize=address,undefined)
  # The sanitizers put millions of pointers into each program's data (the descriptions of their
  # checks and of every global). In a position-independent executable the loader rewrites each of
  # them at every start, which doubled the start time of every program the tests launch; a
  # position-dependent one has them in place already.
  target_link_options(tavrino_build_options INTERFACE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

# tavrino_add_library(<name> SOURCES ... [LIBS ...])
# A static library for one source folder; its include root is src/, so includes read as
# "platform/store/ModelContext.h" and show which folder a dependency lives in.
function(tavrino_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC tavrino_build_options ${ARG_LIBS})
endfunction()

# tavrino_add_test(<name> SOURCES ... [LIBS ...] [XVFB] [TIMEOUT s])
# A Qt Test executable registered with CTest. Tests run offscreen, in a German locale, with a
# private HOME and XDG folders so they never touch the developer's own store or settings.
function(tavrino_add_test name)
  cmake_parse_arguments(ARG "XVFB" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tavrino_test_support Qt6::Test ${ARG_LIBS})
  if(ARG_XVFB)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:${name}>)
    set(platform xcb)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(platform offscreen)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=${platform};LANG=de_DE.UTF-8;TZ=Europe/Berlin;QT_MEDIA_BACKEND=gstreamer;TAVRINO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# tavrino_add_folder_library(<name> [RECURSE] [LIBS ...])
# The static library of the calling source folder, made of every .cpp and .h in it, and with
# RECURSE of those in its subfolders too (a folder split into rooms by concern stays one library).
function(tavrino_add_folder_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "LIBS" ${ARGN})
  if(ARG_RECURSE)
    set(glob GLOB_RECURSE)
  else()
    set(glob GLOB)
  endif()
  file(${glob} sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  tavrino_add_library(${name} SOURCES ${sources} LIBS ${ARG_LIBS})
endfunction()

# tavrino_add_runpath_test()
# One CTest over every executable the build makes (program, tests, tools, benchmarks): none may
# carry an empty or relative RPATH/RUNPATH entry. Call it last, once every folder is added.
function(tavrino_add_runpath_test)
  set(folders ${PROJECT_SOURCE_DIR})
  set(files "")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        string(APPEND files "$<TARGET_FILE:${target}>\n")
      endif()
    endforeach()
  endwhile()
  set(list_file ${PROJECT_BINARY_DIR}/runpath-check-executables.txt)
  file(GENERATE OUTPUT ${list_file} CONTENT "${files}")
  add_test(NAME tst_runpaths
    COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DEXECUTABLES=${list_file}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckRunpaths.cmake)
endfunction()
