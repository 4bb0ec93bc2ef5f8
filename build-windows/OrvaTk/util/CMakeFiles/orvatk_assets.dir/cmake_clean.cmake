file(REMOVE_RECURSE
  "AssetData.cpp"
  "CMakeFiles/orvatk_assets.dir/AssetData.cpp.obj"
  "CMakeFiles/orvatk_assets.dir/AssetData.cpp.obj.d"
  "CMakeFiles/orvatk_assets.dir/AssetManager.cpp.obj"
  "CMakeFiles/orvatk_assets.dir/AssetManager.cpp.obj.d"
  "liborvatk_assets.a"
  "liborvatk_assets.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/orvatk_assets.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
