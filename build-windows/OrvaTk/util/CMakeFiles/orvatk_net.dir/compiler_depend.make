# Empty compiler generated dependencies file for orvatk_net.
# This may be replaced when dependencies are built.
