# Empty dependencies file for test_serial_win32.
# This may be replaced when dependencies are built.
