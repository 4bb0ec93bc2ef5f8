# The Windows look of a program: the icon of the .exe (assets/tq60.ico, from
# our artwork), its version information (product, version from project(),
# maker from the program's own settings) and a manifest (common controls 6,
# per-monitor DPI awareness). Does nothing on other systems.
#   tq60_windows_program(TARGET DESCRIPTION "text" [WINDOW])
# WINDOW: a wxWidgets program, whose own resources are added too.
set(TQ60_PRODUCT_NAME "TQ-60 Utility")
# The maker's name and rights notice for the resources, written at build time
# by help_maker_fields (windows/CMakeLists.txt).
set(TQ60_MAKER_RH ${PROJECT_BINARY_DIR}/generated/maker_fields.rh)

# The version as Windows keeps it, four numbers: 1.4 is 1.4.0.0.
string(REPLACE "." ";" _tq60_version "${PROJECT_VERSION}")
list(LENGTH _tq60_version _tq60_count)
while(_tq60_count LESS 4)
  list(APPEND _tq60_version 0)
  math(EXPR _tq60_count "${_tq60_count} + 1")
endwhile()
string(REPLACE ";" "," TQ60_VERSION_COMMAS "${_tq60_version}")
string(REPLACE ";" "." TQ60_VERSION_DOTS "${_tq60_version}")

function(tq60_windows_program target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(W "WINDOW" "DESCRIPTION" "" ${ARGN})
  set(TQ60_RC_NAME ${target})
  set(TQ60_RC_DESCRIPTION "${W_DESCRIPTION}")
  set(TQ60_RC_ICON ${PROJECT_SOURCE_DIR}/assets/tq60.ico)
  set(TQ60_RC_WX 0)
  if(W_WINDOW)
    set(TQ60_RC_WX 1)
  endif()
  set(dir ${PROJECT_BINARY_DIR}/windows-resources)
  set(TQ60_RC_MANIFEST ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/windows/program.manifest.in ${TQ60_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/windows/program.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES
    COMPILE_OPTIONS --codepage=65001
    OBJECT_DEPENDS "${TQ60_RC_MANIFEST};${TQ60_RC_ICON};${TQ60_MAKER_RH}")
  target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR}/generated)
  add_dependencies(${target} tq60_maker_rc)
  set_target_properties(${target} PROPERTIES TQ60_WINDOWS_LOOK ON)
  if(W_WINDOW)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  endif()
endfunction()
