# SPDX-License-Identifier: MIT
# The `docs` target: API documentation of the public headers with Doxygen,
# into <build>/docs/html.  It fails on any undocumented public symbol or
# documentation error (docs/Doxyfile.in); the api_docs test runs the same.
find_program(TLV_DOXYGEN doxygen)
set(TLV_DOCS_DIR ${PROJECT_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${TLV_DOCS_DIR}/Doxyfile @ONLY)
set(TLV_DOCS_COMMAND ${CMAKE_COMMAND} -DDOXYGEN=${TLV_DOXYGEN} -DDOXYFILE=${TLV_DOCS_DIR}/Doxyfile
    -DHEADERS=${PROJECT_SOURCE_DIR}/include/tlv
    -DGENERATED_HEADERS=${TLV_GENERATED_INCLUDE_DIR}/tlv -DLOG=${TLV_DOCS_DIR}/warnings.log
    -P ${PROJECT_SOURCE_DIR}/cmake/run_doxygen.cmake)
add_custom_target(docs COMMAND ${TLV_DOCS_COMMAND} VERBATIM
  COMMENT "API documentation in ${TLV_DOCS_DIR}/html")
