file(REMOVE_RECURSE
  "CMakeFiles/orvatk_table.dir/DelimitedText.cpp.obj"
  "CMakeFiles/orvatk_table.dir/DelimitedText.cpp.obj.d"
  "CMakeFiles/orvatk_table.dir/TableCell.cpp.obj"
  "CMakeFiles/orvatk_table.dir/TableCell.cpp.obj.d"
  "CMakeFiles/orvatk_table.dir/TableManager.cpp.obj"
  "CMakeFiles/orvatk_table.dir/TableManager.cpp.obj.d"
  "CMakeFiles/orvatk_table.dir/TableSheet.cpp.obj"
  "CMakeFiles/orvatk_table.dir/TableSheet.cpp.obj.d"
  "CMakeFiles/orvatk_table.dir/TableText.cpp.obj"
  "CMakeFiles/orvatk_table.dir/TableText.cpp.obj.d"
  "liborvatk_table.a"
  "liborvatk_table.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/orvatk_table.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
