file(REMOVE_RECURSE
  "CMakeFiles/test_serial_win32.dir/__/__/cmake/windows/manifest.rc.res"
  "CMakeFiles/test_serial_win32.dir/test_serial_win32.cpp.obj"
  "CMakeFiles/test_serial_win32.dir/test_serial_win32.cpp.obj.d"
  "libtest_serial_win32.dll.a"
  "test_serial_win32.exe"
  "test_serial_win32.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX RC)
  include(CMakeFiles/test_serial_win32.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
