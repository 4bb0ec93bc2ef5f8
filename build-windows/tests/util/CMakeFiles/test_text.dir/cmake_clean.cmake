file(REMOVE_RECURSE
  "CMakeFiles/test_text.dir/__/__/cmake/windows/manifest.rc.res"
  "CMakeFiles/test_text.dir/test_text.cpp.obj"
  "CMakeFiles/test_text.dir/test_text.cpp.obj.d"
  "libtest_text.dll.a"
  "test_text.exe"
  "test_text.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX RC)
  include(CMakeFiles/test_text.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
