# SPDX-License-Identifier: MIT
# Compiles through ccache when it is installed (TLV_CCACHE=OFF to compile
# directly): a build tree built again, or two targets that compile the same
# source with the same flags, take the objects from the cache.  The cache is
# ccache's own (CCACHE_DIR, by default ~/.cache/ccache).  The test programs use a precompiled header
# (tests/CMakeLists.txt), which ccache caches only when told to overlook
# the macros it defines and the time macros (no source uses those).  A
# launcher chosen on the command line (CMAKE_<LANG>_COMPILER_LAUNCHER) is
# kept.
option(TLV_CCACHE "Compile through ccache when it is installed" ON)
if(TLV_CCACHE)
  find_program(TLV_CCACHE_PROGRAM ccache)
  if(TLV_CCACHE_PROGRAM)
    foreach(lang C CXX)
      if(NOT CMAKE_${lang}_COMPILER_LAUNCHER)
        set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
            CCACHE_SLOPPINESS=pch_defines,time_macros ${TLV_CCACHE_PROGRAM})
      endif()
    endforeach()
  endif()
endif()
