# Empty compiler generated dependencies file for orvatk_prefsmap.
# This may be replaced when dependencies are built.
