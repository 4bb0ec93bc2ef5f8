file(REMOVE_RECURSE
  "CMakeFiles/test_link_fuzz.dir/__/__/cmake/windows/manifest.rc.res"
  "CMakeFiles/test_link_fuzz.dir/test_link_fuzz.cpp.obj"
  "CMakeFiles/test_link_fuzz.dir/test_link_fuzz.cpp.obj.d"
  "libtest_link_fuzz.dll.a"
  "test_link_fuzz.exe"
  "test_link_fuzz.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX RC)
  include(CMakeFiles/test_link_fuzz.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
