# Empty custom commands generated dependencies file for display_free_tests.
# This may be replaced when dependencies are built.
