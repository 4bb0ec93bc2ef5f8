# Empty compiler generated dependencies file for orvatk_comm.
# This may be replaced when dependencies are built.
