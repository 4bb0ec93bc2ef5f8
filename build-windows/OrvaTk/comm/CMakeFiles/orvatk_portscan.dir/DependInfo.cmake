
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/win/OrvaTk/comm/PortScan.cpp" "OrvaTk/comm/CMakeFiles/orvatk_portscan.dir/PortScan.cpp.obj" "gcc" "OrvaTk/comm/CMakeFiles/orvatk_portscan.dir/PortScan.cpp.obj.d"
  "/work/wt/win/OrvaTk/comm/serialscan32.cpp" "OrvaTk/comm/CMakeFiles/orvatk_portscan.dir/serialscan32.cpp.obj" "gcc" "OrvaTk/comm/CMakeFiles/orvatk_portscan.dir/serialscan32.cpp.obj.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/win/build-windows/OrvaTk/comm/CMakeFiles/orvatk_comm.dir/DependInfo.cmake"
  "/work/wt/win/build-windows/OrvaTk/util/CMakeFiles/orvatk_util.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
