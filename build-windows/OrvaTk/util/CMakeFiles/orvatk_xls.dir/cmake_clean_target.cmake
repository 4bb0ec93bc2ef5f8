file(REMOVE_RECURSE
  "liborvatk_xls.a"
)
