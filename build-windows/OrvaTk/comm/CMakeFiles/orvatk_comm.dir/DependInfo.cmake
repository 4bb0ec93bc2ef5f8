
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/win/OrvaTk/comm/Framing.cpp" "OrvaTk/comm/CMakeFiles/orvatk_comm.dir/Framing.cpp.obj" "gcc" "OrvaTk/comm/CMakeFiles/orvatk_comm.dir/Framing.cpp.obj.d"
  "/work/wt/win/OrvaTk/comm/PingStat.cpp" "OrvaTk/comm/CMakeFiles/orvatk_comm.dir/PingStat.cpp.obj" "gcc" "OrvaTk/comm/CMakeFiles/orvatk_comm.dir/PingStat.cpp.obj.d"
  "/work/wt/win/OrvaTk/comm/PortTable.cpp" "OrvaTk/comm/CMakeFiles/orvatk_comm.dir/PortTable.cpp.obj" "gcc" "OrvaTk/comm/CMakeFiles/orvatk_comm.dir/PortTable.cpp.obj.d"
  "/work/wt/win/OrvaTk/comm/SerialComm.cpp" "OrvaTk/comm/CMakeFiles/orvatk_comm.dir/SerialComm.cpp.obj" "gcc" "OrvaTk/comm/CMakeFiles/orvatk_comm.dir/SerialComm.cpp.obj.d"
  "/work/wt/win/OrvaTk/comm/SerialCommCommands.cpp" "OrvaTk/comm/CMakeFiles/orvatk_comm.dir/SerialCommCommands.cpp.obj" "gcc" "OrvaTk/comm/CMakeFiles/orvatk_comm.dir/SerialCommCommands.cpp.obj.d"
  "/work/wt/win/OrvaTk/comm/SerialCommKeepAlive.cpp" "OrvaTk/comm/CMakeFiles/orvatk_comm.dir/SerialCommKeepAlive.cpp.obj" "gcc" "OrvaTk/comm/CMakeFiles/orvatk_comm.dir/SerialCommKeepAlive.cpp.obj.d"
  "/work/wt/win/OrvaTk/comm/SerialPortWin32.cpp" "OrvaTk/comm/CMakeFiles/orvatk_comm.dir/SerialPortWin32.cpp.obj" "gcc" "OrvaTk/comm/CMakeFiles/orvatk_comm.dir/SerialPortWin32.cpp.obj.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/win/build-windows/OrvaTk/util/CMakeFiles/orvatk_util.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
