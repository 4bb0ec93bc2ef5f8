# Empty dependencies file for orvatk_table.
# This may be replaced when dependencies are built.
