
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/win/OrvaTk/util/CompoundFile.cpp" "OrvaTk/util/CMakeFiles/orvatk_xls.dir/CompoundFile.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_xls.dir/CompoundFile.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/XlsRecords.cpp" "OrvaTk/util/CMakeFiles/orvatk_xls.dir/XlsRecords.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_xls.dir/XlsRecords.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/XlsSharedStrings.cpp" "OrvaTk/util/CMakeFiles/orvatk_xls.dir/XlsSharedStrings.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_xls.dir/XlsSharedStrings.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/XlsSheet.cpp" "OrvaTk/util/CMakeFiles/orvatk_xls.dir/XlsSheet.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_xls.dir/XlsSheet.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/XlsStyleTable.cpp" "OrvaTk/util/CMakeFiles/orvatk_xls.dir/XlsStyleTable.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_xls.dir/XlsStyleTable.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/XlsUnicode.cpp" "OrvaTk/util/CMakeFiles/orvatk_xls.dir/XlsUnicode.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_xls.dir/XlsUnicode.cpp.obj.d"
  "/work/wt/win/OrvaTk/util/XlsWorkbook.cpp" "OrvaTk/util/CMakeFiles/orvatk_xls.dir/XlsWorkbook.cpp.obj" "gcc" "OrvaTk/util/CMakeFiles/orvatk_xls.dir/XlsWorkbook.cpp.obj.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/win/build-windows/OrvaTk/util/CMakeFiles/orvatk_util.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
