file(REMOVE_RECURSE
  "CMakeFiles/orvatk_portscan.dir/PortScan.cpp.obj"
  "CMakeFiles/orvatk_portscan.dir/PortScan.cpp.obj.d"
  "CMakeFiles/orvatk_portscan.dir/serialscan32.cpp.obj"
  "CMakeFiles/orvatk_portscan.dir/serialscan32.cpp.obj.d"
  "liborvatk_portscan.a"
  "liborvatk_portscan.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/orvatk_portscan.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
