file(REMOVE_RECURSE
  "liborvatk_assets.a"
)
