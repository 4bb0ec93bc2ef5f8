# Empty compiler generated dependencies file for test_prefscodec_fuzz.
# This may be replaced when dependencies are built.
