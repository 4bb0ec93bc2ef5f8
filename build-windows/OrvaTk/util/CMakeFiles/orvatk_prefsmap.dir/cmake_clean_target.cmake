file(REMOVE_RECURSE
  "liborvatk_prefsmap.a"
)
