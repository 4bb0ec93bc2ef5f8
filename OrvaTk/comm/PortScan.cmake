# Serial port discovery (port list for the main window's port choice).
add_library(orvatk_portscan STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PortScan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serialscan32.cpp
)
target_include_directories(orvatk_portscan PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(orvatk_portscan PUBLIC orvatk_comm orvatk_util PkgConfig::SERIALPORT)
if(WIN32)
  target_link_libraries(orvatk_portscan PUBLIC setupapi)
endif()
