# SPDX-License-Identifier: MIT
# The command that runs tlvc (`command_var`), the target or file the
# generated files depend on (`dependency_var`) and the -I flags of
# `import_dirs` (`imports_var`), for the functions below; `caller` names the
# function in the error.
function(tlv_tlvc_command caller command_var dependency_var imports_var import_dirs)
  if(TLV_TLVC_EXECUTABLE)
    # The program, after the emulator that may come before it.
    set(command ${TLV_TLVC_EXECUTABLE})
    list(GET TLV_TLVC_EXECUTABLE -1 dependency)
  elseif(TARGET tlvc)
    set(command ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:tlvc>)
    set(dependency tlvc)
  else()
    message(FATAL_ERROR "${caller}: tlvc, the schema compiler, was not found: install the "
      "tlvc package (apt install tlvc), or set TLV_TLVC_EXECUTABLE to the program")
  endif()
  set(imports "")
  foreach(dir IN LISTS import_dirs)
    get_filename_component(dir ${dir} ABSOLUTE)
    list(APPEND imports -I ${dir})
  endforeach()
  set(${command_var} ${command} PARENT_SCOPE)
  set(${dependency_var} ${dependency} PARENT_SCOPE)
  set(${imports_var} ${imports} PARENT_SCOPE)
endfunction()

# tlv_generate(TARGET <target> SCHEMAS <file.tlv>... [IMPORT_DIRS <dir>...]
#              [OUTPUT_DIR <dir>])
#
# Runs tlvc at build time on each schema and adds the generated NAME.tlv.c
# to the target's sources and the output directory (default
# ${CMAKE_CURRENT_BINARY_DIR}/tlvc) to its include directories (PUBLIC), so
# that the target's sources and its users include "NAME.tlv.h".  The target links libtlv itself
# (tlv::tlv, or tlv in this project's own tree).  Each schema is compiled
# again when it, a file it imports (tlvc --depfile) or any schema of the
# same call changes.
#
# tlvc is TLV_TLVC_EXECUTABLE: the installed tool when the package
# configuration defines it, the tlvc target inside this project (run
# through CMAKE_CROSSCOMPILING_EMULATOR in cross builds, unless
# TLV_TLVC_EXECUTABLE names a tlvc built for the build machine).
function(tlv_generate)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT_DIR" "SCHEMAS;IMPORT_DIRS" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_SCHEMAS)
    message(FATAL_ERROR "tlv_generate: TARGET and SCHEMAS are required")
  endif()
  # The generated sources are C: a C++-only project would build the
  # header into its code and then fail at the link, far from the cause.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    message(FATAL_ERROR "tlv_generate: the generated codecs are C sources; "
                        "enable C in project() (for example project(NAME C CXX))")
  endif()
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/tlvc)
  endif()
  tlv_tlvc_command(tlv_generate command tool_dependency import_args "${ARG_IMPORT_DIRS}")
  set(all_schemas "")
  foreach(schema IN LISTS ARG_SCHEMAS)
    get_filename_component(schema ${schema} ABSOLUTE)
    list(APPEND all_schemas ${schema})
  endforeach()
  set(sources "")
  foreach(schema IN LISTS all_schemas)
    get_filename_component(name ${schema} NAME)
    string(REGEX REPLACE "\\.tlv$" "" name ${name})
    set(header ${ARG_OUTPUT_DIR}/${name}.tlv.h)
    set(source ${ARG_OUTPUT_DIR}/${name}.tlv.c)
    add_custom_command(OUTPUT ${header} ${source}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
      COMMAND ${command} ${import_args} -o ${ARG_OUTPUT_DIR} --depfile ${schema}
      DEPENDS ${all_schemas} ${tool_dependency}
      DEPFILE ${ARG_OUTPUT_DIR}/${name}.tlv.d
      COMMENT "tlvc ${name}.tlv"
      VERBATIM)
    list(APPEND sources ${source} ${header})
  endforeach()
  target_sources(${ARG_TARGET} PRIVATE ${sources})
  target_include_directories(${ARG_TARGET} PUBLIC ${ARG_OUTPUT_DIR})
endfunction()

# tlv_generate_python(TARGET <target> SCHEMAS <file.tlv>... [IMPORT_DIRS <dir>...]
#                     [OUTPUT_DIR <dir>])
#
# Runs tlvc --python at build time on each schema: a custom target (built
# by default) that writes each schema's Python module NAME_tlv.py into the
# output directory (default ${CMAKE_CURRENT_BINARY_DIR}/python), the
# directory to put on PYTHONPATH.  List the imported schemas too: each
# module imports the modules of the schemas it imports.  tlvc is found as
# for tlv_generate().
function(tlv_generate_python)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT_DIR" "SCHEMAS;IMPORT_DIRS" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_SCHEMAS)
    message(FATAL_ERROR "tlv_generate_python: TARGET and SCHEMAS are required")
  endif()
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/python)
  endif()
  tlv_tlvc_command(tlv_generate_python command tool_dependency import_args "${ARG_IMPORT_DIRS}")
  set(modules "")
  foreach(schema IN LISTS ARG_SCHEMAS)
    get_filename_component(schema ${schema} ABSOLUTE)
    get_filename_component(name ${schema} NAME)
    string(REGEX REPLACE "\\.tlv$" "" name ${name})
    string(MAKE_C_IDENTIFIER ${name} name)  # the module name tlvc gives it
    set(module ${ARG_OUTPUT_DIR}/${name}_tlv.py)
    add_custom_command(OUTPUT ${module}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
      COMMAND ${command} ${import_args} --python -o ${ARG_OUTPUT_DIR} --depfile ${schema}
      DEPENDS ${schema} ${tool_dependency}
      DEPFILE ${ARG_OUTPUT_DIR}/${name}_tlv.d
      COMMENT "tlvc --python ${name}.tlv"
      VERBATIM)
    list(APPEND modules ${module})
  endforeach()
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${modules})
endfunction()
