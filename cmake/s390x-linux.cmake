# SPDX-License-Identifier: MIT
# Toolchain file for 64-bit big-endian IBM Z Linux (s390x), with Debian's
# g++-s390x-linux-gnu; tests run under qemu-s390x.  The big-endian build
# shows that host-order paths really use the host's order.
set(TLV_CROSS_TRIPLE s390x-linux-gnu)
set(TLV_CROSS_QEMU qemu-s390x)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
