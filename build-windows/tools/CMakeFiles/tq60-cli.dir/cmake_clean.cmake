file(REMOVE_RECURSE
  "CMakeFiles/tq60-cli.dir/ConsoleWin32.cpp.obj"
  "CMakeFiles/tq60-cli.dir/ConsoleWin32.cpp.obj.d"
  "CMakeFiles/tq60-cli.dir/__/cmake/windows/manifest.rc.res"
  "CMakeFiles/tq60-cli.dir/tq60_cli.cpp.obj"
  "CMakeFiles/tq60-cli.dir/tq60_cli.cpp.obj.d"
  "libtq60-cli.dll.a"
  "tq60-cli.exe"
  "tq60-cli.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX RC)
  include(CMakeFiles/tq60-cli.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
