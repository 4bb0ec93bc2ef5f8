file(REMOVE_RECURSE
  "CMakeFiles/test_platform_win32.dir/__/__/cmake/windows/manifest.rc.res"
  "CMakeFiles/test_platform_win32.dir/test_platform_win32.cpp.obj"
  "CMakeFiles/test_platform_win32.dir/test_platform_win32.cpp.obj.d"
  "libtest_platform_win32.dll.a"
  "test_platform_win32.exe"
  "test_platform_win32.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX RC)
  include(CMakeFiles/test_platform_win32.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
