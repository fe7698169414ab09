# SPDX-License-Identifier: MIT
# Debian packages built with CPack (scripts/package configures a build with
# TLV_PACKAGING=ON, CMAKE_INSTALL_PREFIX=/usr and Debian's build flags, then
# runs cpack).  One package per install component (cmake/install.cmake):
#   libtlv1     the shared library, with a symbols file
#   libtlv-dev  what a program needs to build against the library, the
#               static library included
#   tlvdump     the command-line tool
#   tlvc        the schema compiler (a build tool: any architecture's serves)
# and a debug-symbol package (-dbgsym) for each one that holds a program or
# a shared library: CPack moves their debug information into files named by
# build ID under /usr/lib/debug/.build-id/ and strips them.
# Dependencies are left to the tools: dpkg-shlibdeps reads what each binary
# links, and the component graph gives libtlv-dev its dependency on the
# library of the same build.

set(TLV_MAINTAINER "libtlv maintainers <maintainers@users.noreply.c-seed-284268ff.example>")
set(TLV_DEBIAN_REVISION 1)
set(TLV_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)

# Debian's name of the target architecture, from the GNU triplet that the
# toolchain names (i386-linux-gnu -> i386, x86_64-linux-gnu -> amd64).
if(CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE TLV_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    RESULT_VARIABLE rc)
endif()
if(NOT TLV_DEB_ARCH)
  execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE TLV_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

# The changelog's newest entry is the version being packaged: a release is
# described there before it is built.
file(STRINGS ${TLV_DEBIAN_DIR}/changelog tlv_changelog_top LIMIT_COUNT 1)
set(tlv_expected_top "libtlv (${PROJECT_VERSION}-${TLV_DEBIAN_REVISION})")
string(FIND "${tlv_changelog_top}" "${tlv_expected_top}" tlv_at)
if(NOT tlv_at EQUAL 0)
  message(FATAL_ERROR "packaging/debian/changelog starts with \"${tlv_changelog_top}\"; "
                      "add an entry for ${tlv_expected_top} on top")
endif()

# Each package carries the copyright file and the changelog in its
# documentation directory.
set(tlv_changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${tlv_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${TLV_GZIP} ${TLV_DEBIAN_DIR}/changelog
          ${tlv_changelog_gz}
  DEPENDS ${TLV_DEBIAN_DIR}/changelog VERBATIM)
add_custom_target(tlv_package_changelog ALL DEPENDS ${tlv_changelog_gz})

# The static library ships without its debug information, as Debian's
# static libraries do.
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --enable-deterministic-archives
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:tlv_static>\"
  COMMAND_ERROR_IS_FATAL ANY)" COMPONENT dev)

set(tlv_components runtime dev tlvdump tlvc)
set(tlv_package_runtime libtlv1)
set(tlv_package_dev libtlv-dev)
set(tlv_package_tlvdump tlvdump)
set(tlv_package_tlvc tlvc)
foreach(component IN LISTS tlv_components)
  install(FILES ${TLV_DEBIAN_DIR}/copyright ${tlv_changelog_gz}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${tlv_package_${component}}
    COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${tlv_components})
set(CPACK_PACKAGE_NAME libtlv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package has a summary line of its own (the first line of its
# description below); CPack puts this project-wide summary above them
# unless it is CPack's own default text.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_CONTACT ${TLV_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_OBJCOPY_EXECUTABLE ${CMAKE_OBJCOPY})
set(CPACK_READELF_EXECUTABLE ${CMAKE_READELF})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/debs)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TLV_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TLV_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TLV_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# dpkg-shlibdeps computes tlvdump's dependency on libtlv1 the way it does
# inside a Debian source package: it finds the library in a package build
# tree (a directory with DEBIAN/symbols), here one that holds only the
# library and the symbols file.
set(tlv_shlibs_root ${PROJECT_BINARY_DIR}/packaging/libtlv1)
add_custom_target(tlv_shlibs_root ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tlv_shlibs_root}/DEBIAN
          ${tlv_shlibs_root}${CMAKE_INSTALL_FULL_LIBDIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/packaging/symbols
          ${tlv_shlibs_root}/DEBIAN/symbols
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tlv>
          ${tlv_shlibs_root}${CMAKE_INSTALL_FULL_LIBDIR}/$<TARGET_SONAME_FILE_NAME:tlv>
  DEPENDS tlv VERBATIM)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${tlv_shlibs_root}${CMAKE_INSTALL_FULL_LIBDIR})
# A cross build (armhf, s390x) links against Debian's cross libraries in
# /usr/TRIPLET/lib, which no package of the target architecture holds:
# dpkg-shlibdeps reads their dependency information there, and
# scripts/package turns the names it finds (libc6:armhf,
# libgcc-s1-armhf-cross) into the target's own (libc6, libgcc-s1).
if(CMAKE_CROSSCOMPILING AND EXISTS /usr/${CMAKE_LIBRARY_ARCHITECTURE}/lib)
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/${CMAKE_LIBRARY_ARCHITECTURE}/lib)
endif()

set(tlv_long_description
  "libtlv builds, walks, sizes and searches type-length-value arrays in four\n"
  "wire layouts (16- or 32-bit type and length fields, packed or padded to\n"
  "4 bytes, host or network byte order), encodes C structures into TLV\n"
  "arrays and decodes them back under template tables, converts arrays\n"
  "between the 16- and 32-bit layouts and prints them for diagnosis.")
string(CONCAT tlv_long_description ${tlv_long_description})

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtlv1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The symbols file for dpkg-shlibdeps of programs built against the
# library, a shlibs file for the tools that still read only that, and the
# ldconfig trigger that refreshes the loader's cache after an install.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/symbols
    ${TLV_DEBIAN_DIR}/triggers)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "type-length-value arrays and template-table codecs (shared library)\n${tlv_long_description}\n\nThis package contains the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtlv-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
# tlv_generate() of the CMake package runs tlvc.
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS tlvc)
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "type-length-value arrays and template-table codecs (development files)\n${tlv_long_description}\n\nThis package contains the C headers, the static library, the pkg-config\nfile, the CMake package (with tlv_generate(), which runs tlvc from the\ntlvc package) and the libtlv(3) manual page.")

set(CPACK_DEBIAN_TLVC_PACKAGE_NAME tlvc)
set(CPACK_DEBIAN_TLVC_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_TLVC_DESCRIPTION
  "compile record schemas into C structures, template tables and codecs\n${tlv_long_description}\n\nThis package contains tlvc, which compiles record schemas into C\nstructures, libtlv template tables and compiled codecs, with its tlvc(1)\nand tlv-schema(5) manual pages.")
set(CPACK_DEBIAN_TLVDUMP_PACKAGE_NAME tlvdump)
set(CPACK_DEBIAN_TLVDUMP_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TLVDUMP_DESCRIPTION
  "show, check and convert captured type-length-value arrays\n${tlv_long_description}\n\nThis package contains tlvdump, which validates and lists a captured TLV\narray in any of the four layouts and converts it between them.")

# The symbols file: every exported symbol with the version that introduced
# it (packaging/debian/libtlv1.symbols; tests/debian_symbols.cmake keeps it
# in step with the list of exported symbols).
configure_file(${TLV_DEBIAN_DIR}/libtlv1.symbols ${PROJECT_BINARY_DIR}/packaging/symbols COPYONLY)

include(CPack)
