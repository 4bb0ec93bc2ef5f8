file(REMOVE_RECURSE
  "liborvatk_util.a"
)
