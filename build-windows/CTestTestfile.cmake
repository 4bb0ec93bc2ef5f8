# CMake generated Testfile for 
# Source directory: /work/wt/win
# Build directory: /work/wt/win/build-windows
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("OrvaTk/util")
subdirs("help")
subdirs("OrvaTk/comm")
subdirs("app")
subdirs("tools")
subdirs("tests")
