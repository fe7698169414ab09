# SPDX-License-Identifier: MIT
# Installation: the shared library with its SONAME links, the static
# library, the headers, a pkg-config file, a CMake package (find_package(tlv)
# gives tlv::tlv and tlv::tlv_static) and the manual pages.  Every file
# belongs to one of four components, which the Debian packages follow
# (cmake/packaging.cmake):
#   runtime  the shared library and its SONAME link         -> libtlv1
#   dev      headers, the .so link, libtlv.a, tlv.pc,
#            CMake package, libtlv(3)                        -> libtlv-dev
#   tlvdump  the tool and tlvdump(1)                         -> tlvdump
#   tlvc     the schema compiler, tlvc(1), tlv-schema(5)     -> tlvc
include(CMakePackageConfigHelpers)

install(TARGETS tlv tlv_static EXPORT tlvTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tlv
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(FILES ${TLV_GENERATED_INCLUDE_DIR}/tlv/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tlv COMPONENT dev)

set(TLV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tlv)
install(EXPORT tlvTargets NAMESPACE tlv:: DESTINATION ${TLV_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tlvConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tlvConfig.cmake INSTALL_DESTINATION ${TLV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tlvConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tlvConfig.cmake ${PROJECT_BINARY_DIR}/tlvConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/tlv_generate.cmake
  DESTINATION ${TLV_CMAKE_DIR} COMPONENT dev)

# The pkg-config file names the prefix installed to (cmake --install
# --prefix, or CMAKE_INSTALL_PREFIX), with its paths in normal form; it is
# written when installing, once that prefix is known (cmake/tlv_pc.cmake).
# A tree moved after installing is found with pkg-config --define-prefix.
install(CODE "
  set(TLV_PC_IN \"${PROJECT_SOURCE_DIR}/cmake/tlv.pc.in\")
  set(TLV_PC_OUT \"${PROJECT_BINARY_DIR}/pkgconfig/tlv.pc\")
  set(TLV_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(TLV_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(TLV_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(TLV_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
  set(TLV_VERSION \"${PROJECT_VERSION}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/tlv_pc.cmake\")
" COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/tlv.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# Manual pages: written into <build>/man with the version from VERSION and
# the date of the newest changelog entry (cmake/man_page.cmake), then
# compressed as Debian ships them (gzip -n: no name or time stamp, so the
# bytes depend on the page only).  Section 1 goes with the tool, section 3
# with the development files.
find_program(TLV_GZIP gzip REQUIRED)
file(GLOB tlv_man_pages ${PROJECT_SOURCE_DIR}/man/*.[1-9])
set(tlv_compressed_pages "")
set(tlv_changelog ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
foreach(page IN LISTS tlv_man_pages)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([1-9])$" "\\1" section ${name})
  set(filled ${PROJECT_BINARY_DIR}/man/${name})
  set(compressed ${filled}.gz)
  add_custom_command(OUTPUT ${filled}
    COMMAND ${CMAKE_COMMAND} -DPAGE=${page} -DOUT=${filled} -DVERSION=${PROJECT_VERSION}
            -DCHANGELOG=${tlv_changelog} -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS ${page} ${tlv_changelog} ${PROJECT_SOURCE_DIR}/VERSION
            ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake VERBATIM)
  add_custom_command(OUTPUT ${compressed}
    COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${TLV_GZIP} ${filled} ${compressed}
    DEPENDS ${filled} VERBATIM)
  list(APPEND tlv_compressed_pages ${compressed})
  if(name STREQUAL "tlvc.1" OR name STREQUAL "tlv-schema.5")
    set(component tlvc)
  elseif(section STREQUAL "1")
    set(component tlvdump)
  else()
    set(component dev)
  endif()
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
    COMPONENT ${component})
endforeach()
add_custom_target(tlv_man_pages ALL DEPENDS ${tlv_compressed_pages})
