# SPDX-License-Identifier: MIT
# tlv_generate in a small project, with each generator (Unix Makefiles, and
# Ninja when installed): the first build runs tlvc and compiles; touching a
# schema without changing it runs tlvc once; a change to an imported schema
# runs tlvc and compiles again; and every build after one of those does
# nothing at all.
#
#   cmake -DTLVC=... -DMODULE=.../tlv_generate.cmake -DINCLUDE_DIRS=a;b
#         -DWORK_DIR=... [-DTOOLCHAIN=...] -P check_regeneration.cmake
# A cross toolchain's emulator runs tlvc.
cmake_minimum_required(VERSION 3.20)

set(src ${WORK_DIR}/src)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${src})
file(WRITE ${src}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(regeneration C)
include(\${MODULE})
# tlvc of the target's architecture, under the toolchain's emulator.
set(TLV_TLVC_EXECUTABLE \${CMAKE_CROSSCOMPILING_EMULATOR} \${TLVC})
add_library(code OBJECT)
tlv_generate(TARGET code SCHEMAS \${CMAKE_CURRENT_SOURCE_DIR}/route.tlv \${CMAKE_CURRENT_SOURCE_DIR}/point.tlv)
target_include_directories(code PRIVATE \${INCLUDE_DIRS})
")
file(WRITE ${src}/point.tlv "message point { u16 x = 1; }\n")
file(WRITE ${src}/route.tlv "import \"point.tlv\";\nmessage route { point start = 1; u32 hops[] = 2; }\n")

string(REPLACE ";" "\\;" include_dirs "${INCLUDE_DIRS}")

set(generators "Unix Makefiles")
find_program(NINJA ninja)
if(NINJA)
  list(APPEND generators Ninja)
else()
  message(STATUS "ninja not installed: Unix Makefiles only")
endif()

# Builds; `expect` is what the build must do: "tlvc" (run tlvc, compile
# nothing), "tlvc+compile" (both) or "nothing".
function(build dir expect step)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${step}: the build failed:\n${out}")
  endif()
  string(REGEX MATCH "tlvc route\\.tlv" ran "${out}")
  string(REGEX MATCH "Building C object" compiled "${out}")
  set(did "nothing")
  if(ran AND compiled)
    set(did "tlvc+compile")
  elseif(ran)
    set(did "tlvc")
  elseif(compiled)
    set(did "compile")
  endif()
  if(NOT did STREQUAL expect)
    message(FATAL_ERROR "${step}: the build did ${did}, not ${expect}:\n${out}")
  endif()
endfunction()

foreach(generator IN LISTS generators)
  string(MAKE_C_IDENTIFIER "${generator}" name)
  set(bin ${WORK_DIR}/${name})
  set(toolchain "")
  if(TOOLCHAIN)
    set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${src} -B ${bin} -G ${generator} ${toolchain}
                          -DMODULE=${MODULE} -DTLVC=${TLVC}
                          "-DINCLUDE_DIRS=${include_dirs}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${generator}: configuring failed:\n${out}")
  endif()
  build(${bin} "tlvc+compile" "${generator}, first build")
  build(${bin} "nothing" "${generator}, build after the first")
  file(TOUCH ${src}/route.tlv)
  # Unchanged outputs are given a new time, so the source is compiled again
  # once; what matters is that it happens once.
  build(${bin} "tlvc+compile" "${generator}, build after the schema was touched")
  build(${bin} "nothing" "${generator}, second build after the schema was touched")
  file(WRITE ${src}/point.tlv "message point { u16 x = 1; u16 y = 2; }\n")
  build(${bin} "tlvc+compile" "${generator}, build after the imported schema changed")
  build(${bin} "nothing" "${generator}, second build after the imported schema changed")
  file(WRITE ${src}/point.tlv "message point { u16 x = 1; }\n")
endforeach()
