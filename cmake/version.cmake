# SPDX-License-Identifier: MIT
# tlv/version.h: the version macros, written from VERSION (read by the top
# CMakeLists.txt into PROJECT_VERSION) into the build tree, where the
# library's targets find it and from where it is installed with the other
# headers.
if(PROJECT_VERSION_MINOR GREATER 99 OR PROJECT_VERSION_PATCH GREATER 99)
  message(FATAL_ERROR "TLV_VERSION_NUMBER keeps two digits each for the minor version and "
                      "the patch level; ${PROJECT_VERSION} does not fit")
endif()
math(EXPR TLV_VERSION_NUMBER
  "${PROJECT_VERSION_MAJOR} * 10000 + ${PROJECT_VERSION_MINOR} * 100 + ${PROJECT_VERSION_PATCH}")
set(TLV_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
configure_file(${PROJECT_SOURCE_DIR}/cmake/version.h.in
  ${TLV_GENERATED_INCLUDE_DIR}/tlv/version.h @ONLY)
