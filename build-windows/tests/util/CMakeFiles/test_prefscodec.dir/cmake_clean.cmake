file(REMOVE_RECURSE
  "CMakeFiles/test_prefscodec.dir/__/__/cmake/windows/manifest.rc.res"
  "CMakeFiles/test_prefscodec.dir/test_prefscodec.cpp.obj"
  "CMakeFiles/test_prefscodec.dir/test_prefscodec.cpp.obj.d"
  "libtest_prefscodec.dll.a"
  "test_prefscodec.exe"
  "test_prefscodec.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX RC)
  include(CMakeFiles/test_prefscodec.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
