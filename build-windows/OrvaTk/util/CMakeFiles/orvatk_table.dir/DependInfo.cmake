
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/win/OrvaTk/util/DelimitedText.cpp" "OrvaTk/util/CMakeFiles/orvatk_table.dir/DelimitedText.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_table.dir/DelimitedText.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/TableCell.cpp" "OrvaTk/util/CMakeFiles/orvatk_table.dir/TableCell.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_table.dir/TableCell.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/TableManager.cpp" "OrvaTk/util/CMakeFiles/orvatk_table.dir/TableManager.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_table.dir/TableManager.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/TableSheet.cpp" "OrvaTk/util/CMakeFiles/orvatk_table.dir/TableSheet.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_table.dir/TableSheet.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/TableText.cpp" "OrvaTk/util/CMakeFiles/orvatk_table.dir/TableText.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_table.dir/TableText.cpp.obj.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/win/build-windows/OrvaTk/util/CMakeFiles/orvatk_xls.dir/DependInfo.cmake"
  "/work/wt/win/build-windows/OrvaTk/util/CMakeFiles/orvatk_util.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
