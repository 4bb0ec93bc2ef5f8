file(REMOVE_RECURSE
  "CMakeFiles/orvatk_comm.dir/Framing.cpp.obj"
  "CMakeFiles/orvatk_comm.dir/Framing.cpp.obj.d"
  "CMakeFiles/orvatk_comm.dir/PingStat.cpp.obj"
  "CMakeFiles/orvatk_comm.dir/PingStat.cpp.obj.d"
  "CMakeFiles/orvatk_comm.dir/PortTable.cpp.obj"
  "CMakeFiles/orvatk_comm.dir/PortTable.cpp.obj.d"
  "CMakeFiles/orvatk_comm.dir/SerialComm.cpp.obj"
  "CMakeFiles/orvatk_comm.dir/SerialComm.cpp.obj.d"
  "CMakeFiles/orvatk_comm.dir/SerialCommCommands.cpp.obj"
  "CMakeFiles/orvatk_comm.dir/SerialCommCommands.cpp.obj.d"
  "CMakeFiles/orvatk_comm.dir/SerialCommKeepAlive.cpp.obj"
  "CMakeFiles/orvatk_comm.dir/SerialCommKeepAlive.cpp.obj.d"
  "CMakeFiles/orvatk_comm.dir/SerialPortWin32.cpp.obj"
  "CMakeFiles/orvatk_comm.dir/SerialPortWin32.cpp.obj.d"
  "liborvatk_comm.a"
  "liborvatk_comm.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/orvatk_comm.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
