
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/win/OrvaTk/util/ByteSink.cpp" "OrvaTk/util/CMakeFiles/orvatk_util.dir/ByteSink.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_util.dir/ByteSink.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/DataDir.cpp" "OrvaTk/util/CMakeFiles/orvatk_util.dir/DataDir.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_util.dir/DataDir.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/FileReplace.cpp" "OrvaTk/util/CMakeFiles/orvatk_util.dir/FileReplace.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_util.dir/FileReplace.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/LocaleDateFormat.cpp" "OrvaTk/util/CMakeFiles/orvatk_util.dir/LocaleDateFormat.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_util.dir/LocaleDateFormat.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/MakerInfo.cpp" "OrvaTk/util/CMakeFiles/orvatk_util.dir/MakerInfo.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_util.dir/MakerInfo.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/PubSub.cpp" "OrvaTk/util/CMakeFiles/orvatk_util.dir/PubSub.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_util.dir/PubSub.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/SystemInfo.cpp" "OrvaTk/util/CMakeFiles/orvatk_util.dir/SystemInfo.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_util.dir/SystemInfo.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/TextUtil.cpp" "OrvaTk/util/CMakeFiles/orvatk_util.dir/TextUtil.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_util.dir/TextUtil.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/WideText.cpp" "OrvaTk/util/CMakeFiles/orvatk_util.dir/WideText.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_util.dir/WideText.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/orvaLogging.cpp" "OrvaTk/util/CMakeFiles/orvatk_util.dir/orvaLogging.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_util.dir/orvaLogging.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/orvasecond.cpp" "OrvaTk/util/CMakeFiles/orvatk_util.dir/orvasecond.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_util.dir/orvasecond.cpp.obj.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
