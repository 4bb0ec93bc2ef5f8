
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  "RC"
  )
# The set of files for implicit dependencies of each language:
set(CMAKE_DEPENDS_CHECK_RC
  "/work/wt/win/cmake/windows/manifest.rc" "/work/wt/win/build-windows/tests/comm/CMakeFiles/test_link_scripted.dir/__/__/cmake/windows/manifest.rc.res"
  )

# Preprocessor definitions for this target.
set(CMAKE_TARGET_DEFINITIONS_RC
  "NOMINMAX"
  "UNICODE"
  "WIN32_LEAN_AND_MEAN"
  "WINVER=0x0601"
  "_UNICODE"
  "_WIN32_WINNT=0x0601"
  "__USE_MINGW_ANSI_STDIO=1"
  )

# The include file search paths:
set(CMAKE_RC_TARGET_INCLUDE_PATH
  "/work/wt/win/tests/support"
  "/work/wt/win/OrvaTk/comm"
  "/work/wt/win/OrvaTk/util"
  "/root/.cache/tq60-windows/include"
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/win/tests/comm/test_link_scripted.cpp" "tests/comm/CMakeFiles/test_link_scripted.dir/test_link_scripted.cpp.obj" "gcc" "tests/comm/CMakeFiles/test_link_scripted.dir/test_link_scripted.cpp.obj.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/win/build-windows/OrvaTk/comm/CMakeFiles/orvatk_comm.dir/DependInfo.cmake"
  "/work/wt/win/build-windows/OrvaTk/util/CMakeFiles/orvatk_util.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
