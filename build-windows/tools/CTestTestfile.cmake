# CMake generated Testfile for 
# Source directory: /work/wt/win/tools
# Build directory: /work/wt/win/build-windows/tools
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
