file(REMOVE_RECURSE
  "liborvatk_prefs.a"
)
