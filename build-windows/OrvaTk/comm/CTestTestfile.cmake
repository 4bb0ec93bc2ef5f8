# CMake generated Testfile for 
# Source directory: /work/wt/win/OrvaTk/comm
# Build directory: /work/wt/win/build-windows/OrvaTk/comm
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
