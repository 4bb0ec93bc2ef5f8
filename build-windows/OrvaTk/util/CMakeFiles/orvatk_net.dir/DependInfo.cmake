
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/win/OrvaTk/util/FeedbackScript.cpp" "OrvaTk/util/CMakeFiles/orvatk_net.dir/FeedbackScript.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_net.dir/FeedbackScript.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/GenVersion.cpp" "OrvaTk/util/CMakeFiles/orvatk_net.dir/GenVersion.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_net.dir/GenVersion.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/Http.cpp" "OrvaTk/util/CMakeFiles/orvatk_net.dir/Http.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_net.dir/Http.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/UpdateCheck.cpp" "OrvaTk/util/CMakeFiles/orvatk_net.dir/UpdateCheck.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_net.dir/UpdateCheck.cpp.obj.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/win/build-windows/OrvaTk/util/CMakeFiles/orvatk_util.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
