# Empty dependencies file for test_packets.
# This may be replaced when dependencies are built.
