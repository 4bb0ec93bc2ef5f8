# Empty compiler generated dependencies file for orvatk_util.
# This may be replaced when dependencies are built.
