file(REMOVE_RECURSE
  "CMakeFiles/tq60_core.dir/Connection.cpp.obj"
  "CMakeFiles/tq60_core.dir/Connection.cpp.obj.d"
  "CMakeFiles/tq60_core.dir/DeviceCommands.cpp.obj"
  "CMakeFiles/tq60_core.dir/DeviceCommands.cpp.obj.d"
  "CMakeFiles/tq60_core.dir/DeviceInfoRows.cpp.obj"
  "CMakeFiles/tq60_core.dir/DeviceInfoRows.cpp.obj.d"
  "CMakeFiles/tq60_core.dir/Download.cpp.obj"
  "CMakeFiles/tq60_core.dir/Download.cpp.obj.d"
  "CMakeFiles/tq60_core.dir/DownloadFile.cpp.obj"
  "CMakeFiles/tq60_core.dir/DownloadFile.cpp.obj.d"
  "CMakeFiles/tq60_core.dir/Failure.cpp.obj"
  "CMakeFiles/tq60_core.dir/Failure.cpp.obj.d"
  "CMakeFiles/tq60_core.dir/FirmwareCheck.cpp.obj"
  "CMakeFiles/tq60_core.dir/FirmwareCheck.cpp.obj.d"
  "CMakeFiles/tq60_core.dir/GenOutputTable.cpp.obj"
  "CMakeFiles/tq60_core.dir/GenOutputTable.cpp.obj.d"
  "CMakeFiles/tq60_core.dir/PlotAxes.cpp.obj"
  "CMakeFiles/tq60_core.dir/PlotAxes.cpp.obj.d"
  "CMakeFiles/tq60_core.dir/PrefsDefaults.cpp.obj"
  "CMakeFiles/tq60_core.dir/PrefsDefaults.cpp.obj.d"
  "CMakeFiles/tq60_core.dir/RawCopy.cpp.obj"
  "CMakeFiles/tq60_core.dir/RawCopy.cpp.obj.d"
  "CMakeFiles/tq60_core.dir/RecordFile.cpp.obj"
  "CMakeFiles/tq60_core.dir/RecordFile.cpp.obj.d"
  "libtq60_core.a"
  "libtq60_core.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/tq60_core.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
