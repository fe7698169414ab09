# SPDX-License-Identifier: MIT
# Toolchain file for 32-bit ARM Linux, hard-float (armhf), with Debian's
# g++-arm-linux-gnueabihf; tests run under qemu-arm.
set(TLV_CROSS_TRIPLE arm-linux-gnueabihf)
set(TLV_CROSS_QEMU qemu-arm)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
