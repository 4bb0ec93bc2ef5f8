# CMake generated Testfile for 
# Source directory: /work/wt/win/OrvaTk/util
# Build directory: /work/wt/win/build-windows/OrvaTk/util
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
