# Empty dependencies file for test_link_scripted.
# This may be replaced when dependencies are built.
