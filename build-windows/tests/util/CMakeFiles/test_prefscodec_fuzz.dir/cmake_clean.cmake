file(REMOVE_RECURSE
  "CMakeFiles/test_prefscodec_fuzz.dir/__/__/cmake/windows/manifest.rc.res"
  "CMakeFiles/test_prefscodec_fuzz.dir/test_prefscodec_fuzz.cpp.obj"
  "CMakeFiles/test_prefscodec_fuzz.dir/test_prefscodec_fuzz.cpp.obj.d"
  "libtest_prefscodec_fuzz.dll.a"
  "test_prefscodec_fuzz.exe"
  "test_prefscodec_fuzz.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX RC)
  include(CMakeFiles/test_prefscodec_fuzz.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
