
# Per-language clean rules from dependency scanning.
foreach(lang )
  include(CMakeFiles/display_free_tests.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
