# Empty compiler generated dependencies file for help_maker_fields.
# This may be replaced when dependencies are built.
