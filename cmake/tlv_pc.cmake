# SPDX-License-Identifier: MIT
# Writes tlv.pc for the prefix the tree is being installed to.  Runs at
# install time (cmake/install.cmake), where CMAKE_INSTALL_PREFIX is the
# prefix given to `cmake --install --prefix`, or the configured one.
# Variables: TLV_PC_IN, TLV_PC_OUT, TLV_LIBDIR, TLV_INCLUDEDIR, TLV_BINDIR,
# TLV_DESCRIPTION, TLV_VERSION.
#
# Every path is in normal form: no "." or ".." parts, no doubled or
# trailing slashes, so /opt/tlv/./ gives prefix=/opt/tlv and
# libdir=${prefix}/lib.

function(tlv_normal_path out path)
  cmake_path(SET normal NORMALIZE "${path}")
  if(NOT normal STREQUAL "/")
    string(REGEX REPLACE "/+$" "" normal "${normal}")
  endif()
  set(${out} "${normal}" PARENT_SCOPE)
endfunction()

# A directory under the prefix as ${prefix}/..., anything else absolute.
function(tlv_pc_dir out dir prefix)
  if(IS_ABSOLUTE "${dir}")
    tlv_normal_path(full "${dir}")
  else()
    tlv_normal_path(full "${prefix}/${dir}")
  endif()
  string(LENGTH "${prefix}/" length)
  string(SUBSTRING "${full}/" 0 ${length} head)
  if(NOT prefix STREQUAL "/" AND head STREQUAL "${prefix}/")
    string(SUBSTRING "${full}" ${length} -1 tail)
    set(full "\${prefix}/${tail}")
    string(REGEX REPLACE "/$" "" full "${full}")
  endif()
  set(${out} "${full}" PARENT_SCOPE)
endfunction()

tlv_normal_path(TLV_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
tlv_pc_dir(TLV_PC_LIBDIR "${TLV_LIBDIR}" "${TLV_PC_PREFIX}")
tlv_pc_dir(TLV_PC_INCLUDEDIR "${TLV_INCLUDEDIR}" "${TLV_PC_PREFIX}")
tlv_pc_dir(TLV_PC_BINDIR "${TLV_BINDIR}" "${TLV_PC_PREFIX}")
set(PROJECT_DESCRIPTION "${TLV_DESCRIPTION}")
set(PROJECT_VERSION "${TLV_VERSION}")
configure_file("${TLV_PC_IN}" "${TLV_PC_OUT}" @ONLY)
