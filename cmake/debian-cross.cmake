# SPDX-License-Identifier: MIT
# Shared part of the toolchain files for Debian's cross compilers
# (g++-<triple>, libc6-dev-<arch>-cross).  The including file sets
# TLV_CROSS_TRIPLE, TLV_CROSS_QEMU and CMAKE_SYSTEM_PROCESSOR first.
#
# Test executables run under qemu-user with the target's libraries from
# /usr/<triple>: add_test and gtest_discover_tests prefix every target
# executable with CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TLV_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TLV_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TLV_CROSS_TRIPLE})

# Libraries, headers and packages are looked for in the target's tree first,
# then in the paths given (the install check's scratch prefix); build tools
# (pkg-config) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TLV_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_CROSSCOMPILING_EMULATOR ${TLV_CROSS_QEMU} -L /usr/${TLV_CROSS_TRIPLE})
