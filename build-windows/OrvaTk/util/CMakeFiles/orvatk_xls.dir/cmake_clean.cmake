file(REMOVE_RECURSE
  "CMakeFiles/orvatk_xls.dir/CompoundFile.cpp.obj"
  "CMakeFiles/orvatk_xls.dir/CompoundFile.cpp.obj.d"
  "CMakeFiles/orvatk_xls.dir/XlsRecords.cpp.obj"
  "CMakeFiles/orvatk_xls.dir/XlsRecords.cpp.obj.d"
  "CMakeFiles/orvatk_xls.dir/XlsSharedStrings.cpp.obj"
  "CMakeFiles/orvatk_xls.dir/XlsSharedStrings.cpp.obj.d"
  "CMakeFiles/orvatk_xls.dir/XlsSheet.cpp.obj"
  "CMakeFiles/orvatk_xls.dir/XlsSheet.cpp.obj.d"
  "CMakeFiles/orvatk_xls.dir/XlsStyleTable.cpp.obj"
  "CMakeFiles/orvatk_xls.dir/XlsStyleTable.cpp.obj.d"
  "CMakeFiles/orvatk_xls.dir/XlsUnicode.cpp.obj"
  "CMakeFiles/orvatk_xls.dir/XlsUnicode.cpp.obj.d"
  "CMakeFiles/orvatk_xls.dir/XlsWorkbook.cpp.obj"
  "CMakeFiles/orvatk_xls.dir/XlsWorkbook.cpp.obj.d"
  "liborvatk_xls.a"
  "liborvatk_xls.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/orvatk_xls.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
