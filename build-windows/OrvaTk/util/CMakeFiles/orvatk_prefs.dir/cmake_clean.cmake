file(REMOVE_RECURSE
  "CMakeFiles/orvatk_prefs.dir/LogFileIO.cpp.obj"
  "CMakeFiles/orvatk_prefs.dir/LogFileIO.cpp.obj.d"
  "CMakeFiles/orvatk_prefs.dir/Preferences.cpp.obj"
  "CMakeFiles/orvatk_prefs.dir/Preferences.cpp.obj.d"
  "CMakeFiles/orvatk_prefs.dir/PrefsCodec.cpp.obj"
  "CMakeFiles/orvatk_prefs.dir/PrefsCodec.cpp.obj.d"
  "liborvatk_prefs.a"
  "liborvatk_prefs.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/orvatk_prefs.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
