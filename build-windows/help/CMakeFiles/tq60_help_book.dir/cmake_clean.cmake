file(REMOVE_RECURSE
  "CMakeFiles/tq60_help_book"
  "tq60.htb"
)

# Per-language clean rules from dependency scanning.
foreach(lang )
  include(CMakeFiles/tq60_help_book.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
