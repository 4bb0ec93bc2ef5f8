# Empty compiler generated dependencies file for test_systeminfo.
# This may be replaced when dependencies are built.
