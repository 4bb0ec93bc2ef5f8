
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/win/OrvaTk/util/LogFileIO.cpp" "OrvaTk/util/CMakeFiles/orvatk_prefs.dir/LogFileIO.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_prefs.dir/LogFileIO.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/Preferences.cpp" "OrvaTk/util/CMakeFiles/orvatk_prefs.dir/Preferences.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_prefs.dir/Preferences.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/PrefsCodec.cpp" "OrvaTk/util/CMakeFiles/orvatk_prefs.dir/PrefsCodec.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_prefs.dir/PrefsCodec.cpp.obj.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/win/build-windows/OrvaTk/util/CMakeFiles/orvatk_util.dir/DependInfo.cmake"
  "/work/wt/win/build-windows/OrvaTk/util/CMakeFiles/orvatk_prefsmap.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
