# Empty dependencies file for test_platform_win32.
# This may be replaced when dependencies are built.
