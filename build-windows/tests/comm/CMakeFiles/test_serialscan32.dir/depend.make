# Empty dependencies file for test_serialscan32.
# This may be replaced when dependencies are built.
