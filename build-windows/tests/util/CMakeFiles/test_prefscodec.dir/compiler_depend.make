# Empty compiler generated dependencies file for test_prefscodec.
# This may be replaced when dependencies are built.
