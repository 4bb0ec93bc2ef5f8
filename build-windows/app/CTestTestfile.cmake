# CMake generated Testfile for 
# Source directory: /work/wt/win/app
# Build directory: /work/wt/win/build-windows/app
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("core")
