file(REMOVE_RECURSE
  "libtq60_core.a"
)
