
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/win/app/core/Connection.cpp" "app/core/CMakeFiles/tq60_core.dir/Connection.cpp.obj" "gcc" "app/core/CMakeFiles/tq60_core.dir/Connection.cpp.obj.d"
  "/work/wt/win/app/core/DeviceCommands.cpp" "app/core/CMakeFiles/tq60_core.dir/DeviceCommands.cpp.obj" "gcc" "app/core/CMakeFiles/tq60_core.dir/DeviceCommands.cpp.obj.d"
  "/work/wt/win/app/core/DeviceInfoRows.cpp" "app/core/CMakeFiles/tq60_core.dir/DeviceInfoRows.cpp.obj" "gcc" "app/core/CMakeFiles/tq60_core.dir/DeviceInfoRows.cpp.obj.d"
  "/work/wt/win/app/core/Download.cpp" "app/core/CMakeFiles/tq60_core.dir/Download.cpp.obj" "gcc" "app/core/CMakeFiles/tq60_core.dir/Download.cpp.obj.d"
  "/work/wt/win/app/core/DownloadFile.cpp" "app/core/CMakeFiles/tq60_core.dir/DownloadFile.cpp.obj" "gcc" "app/core/CMakeFiles/tq60_core.dir/DownloadFile.cpp.obj.d"
  "/work/wt/win/app/core/Failure.cpp" "app/core/CMakeFiles/tq60_core.dir/Failure.cpp.obj" "gcc" "app/core/CMakeFiles/tq60_core.dir/Failure.cpp.obj.d"
  "/work/wt/win/app/core/FirmwareCheck.cpp" "app/core/CMakeFiles/tq60_core.dir/FirmwareCheck.cpp.obj" "gcc" "app/core/CMakeFiles/tq60_core.dir/FirmwareCheck.cpp.obj.d"
  "/work/wt/win/app/core/GenOutputTable.cpp" "app/core/CMakeFiles/tq60_core.dir/GenOutputTable.cpp.obj" "gcc" "app/core/CMakeFiles/tq60_core.dir/GenOutputTable.cpp.obj.d"
  "/work/wt/win/app/core/PlotAxes.cpp" "app/core/CMakeFiles/tq60_core.dir/PlotAxes.cpp.obj" "gcc" "app/core/CMakeFiles/tq60_core.dir/PlotAxes.cpp.obj.d"
  "/work/wt/win/app/core/PrefsDefaults.cpp" "app/core/CMakeFiles/tq60_core.dir/PrefsDefaults.cpp.obj" "gcc" "app/core/CMakeFiles/tq60_core.dir/PrefsDefaults.cpp.obj.d"
  "/work/wt/win/app/core/RawCopy.cpp" "app/core/CMakeFiles/tq60_core.dir/RawCopy.cpp.obj" "gcc" "app/core/CMakeFiles/tq60_core.dir/RawCopy.cpp.obj.d"
  "/work/wt/win/app/core/RecordFile.cpp" "app/core/CMakeFiles/tq60_core.dir/RecordFile.cpp.obj" "gcc" "app/core/CMakeFiles/tq60_core.dir/RecordFile.cpp.obj.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/win/build-windows/OrvaTk/comm/CMakeFiles/orvatk_comm.dir/DependInfo.cmake"
  "/work/wt/win/build-windows/OrvaTk/util/CMakeFiles/orvatk_net.dir/DependInfo.cmake"
  "/work/wt/win/build-windows/OrvaTk/util/CMakeFiles/orvatk_prefs.dir/DependInfo.cmake"
  "/work/wt/win/build-windows/OrvaTk/util/CMakeFiles/orvatk_prefsmap.dir/DependInfo.cmake"
  "/work/wt/win/build-windows/OrvaTk/util/CMakeFiles/orvatk_table.dir/DependInfo.cmake"
  "/work/wt/win/build-windows/OrvaTk/util/CMakeFiles/orvatk_util.dir/DependInfo.cmake"
  "/work/wt/win/build-windows/OrvaTk/util/CMakeFiles/orvatk_xls.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
