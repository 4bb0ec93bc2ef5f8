
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/win/build-windows/OrvaTk/util/AssetData.cpp" "OrvaTk/util/CMakeFiles/orvatk_assets.dir/AssetData.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_assets.dir/AssetData.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/AssetManager.cpp" "OrvaTk/util/CMakeFiles/orvatk_assets.dir/AssetManager.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_assets.dir/AssetManager.cpp.obj.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/win/build-windows/OrvaTk/util/CMakeFiles/orvatk_util.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
