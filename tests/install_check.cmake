cmake_policy(VERSION 3.20)
# Installs the build into a scratch prefix and builds and runs a C and a C++
# consumer against it, each once through find_package(tlv) and once through
# pkg-config.
# Variables: BUILD_DIR, WORK_DIR, CONSUMER_DIR, TOOLCHAIN, SANITIZE, VERSION,
# and EMULATOR (a command line that runs target programs; empty natively).
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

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
foreach(header tlv.h status.h array16.h array32.h aligned.h)
  if(NOT EXISTS ${prefix}/include/tlv/${header})
    message(FATAL_ERROR "include/tlv/${header} was not installed")
  endif()
endforeach()

file(GLOB_RECURSE pcfiles ${prefix}/*/tlv.pc)
list(GET pcfiles 0 pcfile)
get_filename_component(pcdir ${pcfile} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pcdir})
set(ENV{PKG_CONFIG_LIBDIR} ${pcdir})

set(configure ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer
    -DCMAKE_PREFIX_PATH=${prefix} -DSANITIZE=${SANITIZE})
if(TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run(${configure})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
foreach(consumer c_cmake c_pkgconfig cpp_cmake cpp_pkgconfig)
  run(${emulator} ${WORK_DIR}/consumer/consumer_${consumer})
endforeach()
