# Empty compiler generated dependencies file for test_link_fuzz.
# This may be replaced when dependencies are built.
