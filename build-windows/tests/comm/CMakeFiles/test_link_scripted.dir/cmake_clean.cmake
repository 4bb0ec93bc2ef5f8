file(REMOVE_RECURSE
  "CMakeFiles/test_link_scripted.dir/__/__/cmake/windows/manifest.rc.res"
  "CMakeFiles/test_link_scripted.dir/test_link_scripted.cpp.obj"
  "CMakeFiles/test_link_scripted.dir/test_link_scripted.cpp.obj.d"
  "libtest_link_scripted.dll.a"
  "test_link_scripted.exe"
  "test_link_scripted.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX RC)
  include(CMakeFiles/test_link_scripted.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
