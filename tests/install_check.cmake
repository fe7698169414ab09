# SPDX-License-Identifier: MIT
cmake_policy(VERSION 3.20)
# Installs the build into a scratch prefix and builds and runs a C and a C++
# consumer against it, each through find_package(tlv) and through
# pkg-config, with the shared and with the static library; then runs the
# installed tlvdump, in place and after moving the whole prefix.
# Variables: BUILD_DIR, WORK_DIR, CONSUMER_DIR, TOOLCHAIN, SANITIZE, VERSION,
# C_FLAGS and CXX_FLAGS (the library's), READELF, RPATH (whether installed
# programs carry a run path), and EMULATOR (a command line that runs target
# programs; empty natively).
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
# Spelled with a "." part and a trailing slash: tlv.pc names it in normal form.
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/./prefix/)

file(GLOB_RECURSE libs ${prefix}/*/libtlv.so*)
set(names "")
foreach(lib IN LISTS libs)
  get_filename_component(name ${lib} NAME)
  list(APPEND names ${name})
endforeach()
foreach(want libtlv.so libtlv.so.1 libtlv.so.${VERSION})
  if(NOT want IN_LIST names)
    message(FATAL_ERROR "${want} missing from the installed files: ${names}")
  endif()
endforeach()
foreach(header tlv.h status.h array16.h array32.h aligned.h frame.h version.h)
  if(NOT EXISTS ${prefix}/include/tlv/${header})
    message(FATAL_ERROR "include/tlv/${header} was not installed")
  endif()
endforeach()

file(GLOB_RECURSE pcfiles ${prefix}/*/tlv.pc)
list(GET pcfiles 0 pcfile)
get_filename_component(pcdir ${pcfile} DIRECTORY)
file(STRINGS ${pcfile} pclines REGEX "^(prefix|libdir|includedir)=")
if(NOT "prefix=${prefix}" IN_LIST pclines OR NOT "includedir=\${prefix}/include" IN_LIST pclines)
  message(FATAL_ERROR "tlv.pc does not name ${prefix} in normal form: ${pclines}")
endif()
foreach(line IN LISTS pclines)
  if(line MATCHES "/\\.\\.?(/|$)|//|/$")
    message(FATAL_ERROR "tlv.pc has a path that is not in normal form: ${line}")
  endif()
endforeach()
set(ENV{PKG_CONFIG_PATH} ${pcdir})
set(ENV{PKG_CONFIG_LIBDIR} ${pcdir})

set(configure ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer
    -DCMAKE_PREFIX_PATH=${prefix} -DSANITIZE=${SANITIZE} -DNO_FULLY_STATIC=${SANITIZE}
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
if(TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run(${configure})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
foreach(language c cpp)
  foreach(way cmake pkgconfig static_cmake static_pkgconfig)
    run(${emulator} ${WORK_DIR}/consumer/consumer_${language}_${way})
  endforeach()
  # The static ones carry the library in themselves.
  foreach(way static_cmake static_pkgconfig)
    execute_process(COMMAND ${READELF} -d ${WORK_DIR}/consumer/consumer_${language}_${way}
      OUTPUT_VARIABLE dynamic)
    if(dynamic MATCHES "libtlv\\.so")
      message(FATAL_ERROR "consumer_${language}_${way} needs the shared library:\n${dynamic}")
    endif()
  endforeach()
endforeach()
foreach(consumer schema_cmake schema_pkgconfig)
  run(${emulator} ${WORK_DIR}/consumer/consumer_${consumer})
endforeach()
file(READ ${WORK_DIR}/consumer/python/point_tlv.py module)
if(NOT module MATCHES "\nclass point:\n")
  message(FATAL_ERROR "tlv_generate_python() wrote no class point into point_tlv.py")
endif()

# Without C enabled, tlv_generate() refuses at configure time, naming the cause.
set(cxx_only ${CMAKE_COMMAND} -S ${CONSUMER_DIR}/cxx_only -B ${WORK_DIR}/cxx_only
    -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
if(TOOLCHAIN)
  list(APPEND cxx_only -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
execute_process(COMMAND ${cxx_only}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "the generated codecs are C sources")
  message(FATAL_ERROR "tlv_generate() in a C++-only project (${rc}): ${out}${err}")
endif()

# The installed tool finds the installed library by itself (its run path is
# relative to it, so it also works once the prefix has moved), or through
# the loader's path when installed without a run path.
file(WRITE ${WORK_DIR}/record.hex "00000001 0007 0001 7f\n")
function(run_tool root)
  file(GLOB_RECURSE libdir_of ${root}/*/libtlv.so.1)
  get_filename_component(libdir ${libdir_of} DIRECTORY)
  set(command ${emulator} ${root}/bin/tlvdump --hex ${WORK_DIR}/record.hex)
  if(NOT RPATH)
    set(command ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${command})
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "1 element\n  \\[0\\] offset 4: type 7, length 1: 7f +\\|\\.\\|\n")
    message(FATAL_ERROR "installed tlvdump in ${root} failed (${rc}): ${out}${err}")
  endif()
endfunction()
run_tool(${prefix})
file(RENAME ${prefix} ${WORK_DIR}/moved)
run_tool(${WORK_DIR}/moved)
