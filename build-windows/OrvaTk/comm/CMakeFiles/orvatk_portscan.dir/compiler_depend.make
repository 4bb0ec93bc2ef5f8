# Empty compiler generated dependencies file for orvatk_portscan.
# This may be replaced when dependencies are built.
