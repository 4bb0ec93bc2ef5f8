file(REMOVE_RECURSE
  "CMakeFiles/orvatk_util.dir/ByteSink.cpp.obj"
  "CMakeFiles/orvatk_util.dir/ByteSink.cpp.obj.d"
  "CMakeFiles/orvatk_util.dir/DataDir.cpp.obj"
  "CMakeFiles/orvatk_util.dir/DataDir.cpp.obj.d"
  "CMakeFiles/orvatk_util.dir/FileReplace.cpp.obj"
  "CMakeFiles/orvatk_util.dir/FileReplace.cpp.obj.d"
  "CMakeFiles/orvatk_util.dir/LocaleDateFormat.cpp.obj"
  "CMakeFiles/orvatk_util.dir/LocaleDateFormat.cpp.obj.d"
  "CMakeFiles/orvatk_util.dir/MakerInfo.cpp.obj"
  "CMakeFiles/orvatk_util.dir/MakerInfo.cpp.obj.d"
  "CMakeFiles/orvatk_util.dir/PubSub.cpp.obj"
  "CMakeFiles/orvatk_util.dir/PubSub.cpp.obj.d"
  "CMakeFiles/orvatk_util.dir/SystemInfo.cpp.obj"
  "CMakeFiles/orvatk_util.dir/SystemInfo.cpp.obj.d"
  "CMakeFiles/orvatk_util.dir/TextUtil.cpp.obj"
  "CMakeFiles/orvatk_util.dir/TextUtil.cpp.obj.d"
  "CMakeFiles/orvatk_util.dir/WideText.cpp.obj"
  "CMakeFiles/orvatk_util.dir/WideText.cpp.obj.d"
  "CMakeFiles/orvatk_util.dir/orvaLogging.cpp.obj"
  "CMakeFiles/orvatk_util.dir/orvaLogging.cpp.obj.d"
  "CMakeFiles/orvatk_util.dir/orvasecond.cpp.obj"
  "CMakeFiles/orvatk_util.dir/orvasecond.cpp.obj.d"
  "liborvatk_util.a"
  "liborvatk_util.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/orvatk_util.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
