file(REMOVE_RECURSE
  "liborvatk_comm.a"
)
