# Empty custom commands generated dependencies file for tq60_help_book.
# This may be replaced when dependencies are built.
