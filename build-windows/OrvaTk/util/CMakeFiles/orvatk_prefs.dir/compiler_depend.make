# Empty compiler generated dependencies file for orvatk_prefs.
# This may be replaced when dependencies are built.
