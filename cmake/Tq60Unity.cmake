# Unity builds: the sources of each library and program are compiled a few at
# a time as one unit, which parses their shared headers once per unit instead
# of once per source.
#
# The batches are written here rather than by CMake's UNITY_BUILD, whose
# batches name each source by its absolute path: their text differs from one
# clone to the next, so ccache found none of them again in another clone. These
# name each source relative to the checkout (found through -iquote), so a
# second clone on the same machine takes every batch from the cache.
#
# tq60_unity_batches(DIR): every library and program defined under DIR, the
# test programs aside (one source each), is compiled in batches of
# TQ60_UNITY_BATCH sources. Called once, at the end of the top folder's
# CMakeLists.txt. -DTQ60_UNITY=OFF compiles every source on its own.
option(TQ60_UNITY "Compile the libraries' and programs' sources in unity batches" ON)
set(TQ60_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

function(tq60_unity_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(sources ${target} SOURCES)
  # Only the checkout's own C++ sources: not generated ones, nor other kinds.
  set(batchable "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    get_source_file_property(generated "${source}" DIRECTORY "${source_dir}" GENERATED)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
    if(generated OR relative MATCHES "^\\.\\./")
      continue()
    endif()
    list(APPEND batchable "${relative}")
  endforeach()
  list(LENGTH batchable count)
  if(count LESS 2)
    return()
  endif()

  set(batch 0)
  set(in_batch 0)
  set(text "")
  foreach(relative IN LISTS batchable)
    string(APPEND text "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    math(EXPR count "${count} - 1")
    if(in_batch EQUAL TQ60_UNITY_BATCH OR count EQUAL 0)
      set(unity "${binary_dir}/${target}_unity/batch_${batch}.cpp")
      file(CONFIGURE OUTPUT "${unity}" CONTENT "// Written by cmake/Tq60Unity.cmake.\n${text}")
      target_sources(${target} PRIVATE "${unity}")
      set_source_files_properties("${unity}" DIRECTORY "${source_dir}" PROPERTIES COMPILE_OPTIONS
                                  "-iquote;${PROJECT_SOURCE_DIR}")
      math(EXPR batch "${batch} + 1")
      set(in_batch 0)
      set(text "")
    endif()
  endforeach()
  list(TRANSFORM batchable PREPEND "${PROJECT_SOURCE_DIR}/")
  set_source_files_properties(${batchable} DIRECTORY "${source_dir}" PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

function(tq60_unity_batches dir)
  if(NOT TQ60_UNITY OR dir STREQUAL "${PROJECT_SOURCE_DIR}/tests")
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    tq60_unity_target(${target})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    tq60_unity_batches(${subdir})
  endforeach()
endfunction()
