# CMAKE generated file: DO NOT EDIT!
# Timestamp file for custom commands dependencies management for tq60_help_book.
