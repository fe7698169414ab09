# SPDX-License-Identifier: MIT
cmake_policy(VERSION 3.20)
# Writes a manual page with its version and date filled in: @TLV_VERSION@
# becomes the release's version (from VERSION) and @TLV_DATE@ the date of
# the newest entry of the Debian changelog, as YYYY-MM-DD.  Runs at build
# time (cmake/install.cmake), so a new changelog entry or version gives new
# pages without configuring again.
# Variables: PAGE (the source page), OUT, VERSION, CHANGELOG.

# The entry's trailer line: " -- NAME <MAIL>  Fri, 25 Dec 2026 14:50:06 +0000"
# (the date as the entry writes it, in its own time zone).
file(STRINGS ${CHANGELOG} trailer REGEX "^ -- .*  [A-Z][a-z][a-z], " LIMIT_COUNT 1)
if(NOT trailer MATCHES ", ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "${CHANGELOG}: no dated entry (\" -- name <mail>  Day, DD Mon YYYY ...\")")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
if(month LESS 0)
  message(FATAL_ERROR "${CHANGELOG}: no month \"${CMAKE_MATCH_2}\" in \"${trailer}\"")
endif()
math(EXPR month "${month} + 1")
if(month LESS 10)
  set(month 0${month})
endif()
if(day LESS 10)
  set(day 0${day})
endif()

set(TLV_VERSION ${VERSION})
set(TLV_DATE ${year}-${month}-${day})
configure_file(${PAGE} ${OUT} @ONLY)
