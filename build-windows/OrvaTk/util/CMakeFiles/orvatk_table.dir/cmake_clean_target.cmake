file(REMOVE_RECURSE
  "liborvatk_table.a"
)
