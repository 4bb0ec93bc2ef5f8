file(REMOVE_RECURSE
  "liborvatk_net.a"
)
