# Installation: the library with its SONAME links, the headers, a pkg-config
# file and a CMake package (find_package(tlv) gives tlv::tlv).
include(CMakePackageConfigHelpers)

install(TARGETS tlv EXPORT tlvTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tlv
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(TLV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tlv)
install(EXPORT tlvTargets NAMESPACE tlv:: DESTINATION ${TLV_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tlvConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tlvConfig.cmake INSTALL_DESTINATION ${TLV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tlvConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tlvConfig.cmake ${PROJECT_BINARY_DIR}/tlvConfigVersion.cmake
  DESTINATION ${TLV_CMAKE_DIR})

# The pkg-config file finds its prefix relative to itself, so the installed
# tree can be moved (or installed with --prefix).
file(RELATIVE_PATH TLV_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" TLV_PC_TO_PREFIX "${TLV_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tlv.pc.in ${PROJECT_BINARY_DIR}/tlv.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tlv.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
