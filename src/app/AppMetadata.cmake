# SPDX-License-Identifier: GPL-3.0-or-later
# The application's information, set at build time and checked here so that a bad value stops
# the configuration with a clear message instead of reaching the About window or the updater.

set(TAVRINO_DISPLAY_NAME "Tavrino" CACHE STRING "Display name")
set(TAVRINO_BUILD_NUMBER "1" CACHE STRING "Build number")
set(TAVRINO_COPYRIGHT "© 2026 Die Tavrino-Entwickler" CACHE STRING "Copyright line")
# The maker's links in the About window; each one left empty is left out there.
set(TAVRINO_HOME_PAGE "" CACHE STRING "Home page (https); empty: none")
set(TAVRINO_SUPPORT_EMAIL "" CACHE STRING "Support e-mail address; empty: none")
set(TAVRINO_PRIVACY_PAGE "" CACHE STRING "Privacy page (https); empty: none")
set(TAVRINO_UPDATE_FEED_URL "" CACHE STRING "Version feed (https); empty: no update checks")

function(tavrino_check_setting name pattern message)
  if(NOT "${${name}}" MATCHES "${pattern}")
    message(FATAL_ERROR "${name} = \"${${name}}\": ${message}")
  endif()
  if("${${name}}" MATCHES "\\)tavrino\"")
    message(FATAL_ERROR "${name} must not contain the text )tavrino\"")
  endif()
endfunction()

# A setting that may be left empty: checked only when it is set.
function(tavrino_check_optional_setting name pattern message)
  if(NOT "${${name}}" STREQUAL "")
    tavrino_check_setting(${name} "${pattern}" "${message} or nothing")
  endif()
endfunction()

set(_https "^https://[A-Za-z0-9.-]+(:[0-9]+)?(/[^ \"\\\\]*)?$")
tavrino_check_setting(TAVRINO_APPLICATION_ID "^[A-Za-z][A-Za-z0-9-]*(\\.[A-Za-z][A-Za-z0-9-]*)+$"
  "expected a reverse-DNS identifier such as org.example.Tavrino")
tavrino_check_setting(TAVRINO_DISPLAY_NAME "^[^\n\r]+$" "expected a non-empty single line")
tavrino_check_setting(TAVRINO_BUILD_NUMBER "^[0-9]+(\\.[0-9]+)*$" "expected a number such as 42")
tavrino_check_setting(TAVRINO_COPYRIGHT "^[^\n\r]+$" "expected a non-empty single line")
tavrino_check_optional_setting(TAVRINO_HOME_PAGE "${_https}" "expected an https address")
tavrino_check_optional_setting(TAVRINO_SUPPORT_EMAIL
  "^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*\\.[A-Za-z][A-Za-z]+$" "expected an e-mail address")
tavrino_check_optional_setting(TAVRINO_PRIVACY_PAGE "${_https}" "expected an https address")
tavrino_check_optional_setting(TAVRINO_UPDATE_FEED_URL "${_https}" "expected an https address")
