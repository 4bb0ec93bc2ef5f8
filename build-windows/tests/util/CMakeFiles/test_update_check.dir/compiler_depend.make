# Empty compiler generated dependencies file for test_update_check.
# This may be replaced when dependencies are built.
