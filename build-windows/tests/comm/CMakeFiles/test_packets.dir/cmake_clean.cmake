file(REMOVE_RECURSE
  "CMakeFiles/test_packets.dir/__/__/cmake/windows/manifest.rc.res"
  "CMakeFiles/test_packets.dir/test_packets.cpp.obj"
  "CMakeFiles/test_packets.dir/test_packets.cpp.obj.d"
  "libtest_packets.dll.a"
  "test_packets.exe"
  "test_packets.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX RC)
  include(CMakeFiles/test_packets.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
