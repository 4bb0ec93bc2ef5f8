file(REMOVE_RECURSE
  "CMakeFiles/orvatk_prefsmap.dir/PrefsMap.cpp.obj"
  "CMakeFiles/orvatk_prefsmap.dir/PrefsMap.cpp.obj.d"
  "liborvatk_prefsmap.a"
  "liborvatk_prefsmap.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/orvatk_prefsmap.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
