file(REMOVE_RECURSE
  "CMakeFiles/orvatk_net.dir/FeedbackScript.cpp.obj"
  "CMakeFiles/orvatk_net.dir/FeedbackScript.cpp.obj.d"
  "CMakeFiles/orvatk_net.dir/GenVersion.cpp.obj"
  "CMakeFiles/orvatk_net.dir/GenVersion.cpp.obj.d"
  "CMakeFiles/orvatk_net.dir/Http.cpp.obj"
  "CMakeFiles/orvatk_net.dir/Http.cpp.obj.d"
  "CMakeFiles/orvatk_net.dir/UpdateCheck.cpp.obj"
  "CMakeFiles/orvatk_net.dir/UpdateCheck.cpp.obj.d"
  "liborvatk_net.a"
  "liborvatk_net.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/orvatk_net.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
