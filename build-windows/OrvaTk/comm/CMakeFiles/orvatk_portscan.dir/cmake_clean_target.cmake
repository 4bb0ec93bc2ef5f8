file(REMOVE_RECURSE
  "liborvatk_portscan.a"
)
