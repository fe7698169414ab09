# SPDX-License-Identifier: MIT
cmake_policy(VERSION 3.20)
# Runs Doxygen over the public headers and fails on any warning.
# Variables: DOXYGEN (the program), DOXYFILE, HEADERS (include/tlv),
# GENERATED_HEADERS (the build tree's include/tlv: tlv/version.h), LOG (the
# warnings file that the Doxyfile names).
if(NOT DOXYGEN)
  message(FATAL_ERROR "doxygen not found (Debian: apt-get install doxygen)")
endif()

# Doxygen reports undocumented functions, variables and macros only for
# files that are documented themselves, so every public header needs its
# @file block.
file(GLOB headers ${HEADERS}/*.h ${HEADERS}/*.hpp ${GENERATED_HEADERS}/*.h)
foreach(header IN LISTS headers)
  file(STRINGS ${header} file_command REGEX "[@\\\\]file" LIMIT_COUNT 1)
  if(NOT file_command)
    message(FATAL_ERROR "${header} has no @file comment: its declarations would go unchecked")
  endif()
endforeach()

file(REMOVE ${LOG})
execute_process(COMMAND ${DOXYGEN} ${DOXYFILE} RESULT_VARIABLE rc)
set(warnings "")
if(EXISTS ${LOG})
  file(READ ${LOG} warnings)
endif()
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "the public headers are not fully documented (doxygen exit ${rc}):\n${warnings}")
endif()
message(STATUS "every public symbol of ${HEADERS} is documented")
