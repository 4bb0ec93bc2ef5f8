file(REMOVE_RECURSE
  "CMakeFiles/help_maker_fields.dir/__/cmake/windows/manifest.rc.res"
  "CMakeFiles/help_maker_fields.dir/maker_fields.cpp.obj"
  "CMakeFiles/help_maker_fields.dir/maker_fields.cpp.obj.d"
  "help_maker_fields.exe"
  "help_maker_fields.pdb"
  "libhelp_maker_fields.dll.a"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX RC)
  include(CMakeFiles/help_maker_fields.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
