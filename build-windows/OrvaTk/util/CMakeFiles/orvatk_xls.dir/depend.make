# Empty dependencies file for orvatk_xls.
# This may be replaced when dependencies are built.
