file(REMOVE_RECURSE
  "CMakeFiles/test_systeminfo.dir/__/__/cmake/windows/manifest.rc.res"
  "CMakeFiles/test_systeminfo.dir/test_systeminfo.cpp.obj"
  "CMakeFiles/test_systeminfo.dir/test_systeminfo.cpp.obj.d"
  "libtest_systeminfo.dll.a"
  "test_systeminfo.exe"
  "test_systeminfo.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX RC)
  include(CMakeFiles/test_systeminfo.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
