# Empty compiler generated dependencies file for tq60_core.
# This may be replaced when dependencies are built.
