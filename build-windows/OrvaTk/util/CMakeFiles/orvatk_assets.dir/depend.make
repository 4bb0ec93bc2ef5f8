# Empty dependencies file for orvatk_assets.
# This may be replaced when dependencies are built.
