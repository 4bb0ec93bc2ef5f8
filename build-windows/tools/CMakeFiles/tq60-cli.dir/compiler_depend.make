# Empty compiler generated dependencies file for tq60-cli.
# This may be replaced when dependencies are built.
