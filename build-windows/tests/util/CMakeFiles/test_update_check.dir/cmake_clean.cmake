file(REMOVE_RECURSE
  "CMakeFiles/test_update_check.dir/__/__/cmake/windows/manifest.rc.res"
  "CMakeFiles/test_update_check.dir/test_update_check.cpp.obj"
  "CMakeFiles/test_update_check.dir/test_update_check.cpp.obj.d"
  "libtest_update_check.dll.a"
  "test_update_check.exe"
  "test_update_check.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX RC)
  include(CMakeFiles/test_update_check.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
