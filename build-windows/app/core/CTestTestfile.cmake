# CMake generated Testfile for 
# Source directory: /work/wt/win/app/core
# Build directory: /work/wt/win/build-windows/app/core
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
