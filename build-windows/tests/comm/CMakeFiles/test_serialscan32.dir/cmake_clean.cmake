file(REMOVE_RECURSE
  "CMakeFiles/test_serialscan32.dir/__/__/cmake/windows/manifest.rc.res"
  "CMakeFiles/test_serialscan32.dir/test_serialscan32.cpp.obj"
  "CMakeFiles/test_serialscan32.dir/test_serialscan32.cpp.obj.d"
  "libtest_serialscan32.dll.a"
  "test_serialscan32.exe"
  "test_serialscan32.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX RC)
  include(CMakeFiles/test_serialscan32.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
