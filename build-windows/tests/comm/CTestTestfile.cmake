# CMake generated Testfile for 
# Source directory: /work/wt/win/tests/comm
# Build directory: /work/wt/win/build-windows/tests/comm
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test(test_link_scripted "/usr/lib/wine/wine64" "/work/wt/win/build-windows/tests/comm/test_link_scripted.exe")
set_tests_properties(test_link_scripted PROPERTIES  TIMEOUT "300" WORKING_DIRECTORY "/work/wt/win/build-windows/tests/comm" _BACKTRACE_TRIPLES "/work/wt/win/cmake/Tq60Test.cmake;54;add_test;/work/wt/win/tests/comm/CMakeLists.txt;3;tq60_add_test;/work/wt/win/tests/comm/CMakeLists.txt;0;")
add_test(test_packets "/usr/lib/wine/wine64" "/work/wt/win/build-windows/tests/comm/test_packets.exe")
set_tests_properties(test_packets PROPERTIES  TIMEOUT "300" WORKING_DIRECTORY "/work/wt/win/build-windows/tests/comm" _BACKTRACE_TRIPLES "/work/wt/win/cmake/Tq60Test.cmake;54;add_test;/work/wt/win/tests/comm/CMakeLists.txt;4;tq60_add_test;/work/wt/win/tests/comm/CMakeLists.txt;0;")
add_test(test_link_fuzz "/usr/lib/wine/wine64" "/work/wt/win/build-windows/tests/comm/test_link_fuzz.exe")
set_tests_properties(test_link_fuzz PROPERTIES  TIMEOUT "300" WORKING_DIRECTORY "/work/wt/win/build-windows/tests/comm" _BACKTRACE_TRIPLES "/work/wt/win/cmake/Tq60Test.cmake;54;add_test;/work/wt/win/tests/comm/CMakeLists.txt;6;tq60_add_test;/work/wt/win/tests/comm/CMakeLists.txt;0;")
add_test(test_serial_win32 "/usr/lib/wine/wine64" "/work/wt/win/build-windows/tests/comm/test_serial_win32.exe")
set_tests_properties(test_serial_win32 PROPERTIES  TIMEOUT "300" WORKING_DIRECTORY "/work/wt/win/build-windows/tests/comm" _BACKTRACE_TRIPLES "/work/wt/win/cmake/Tq60Test.cmake;54;add_test;/work/wt/win/tests/comm/CMakeLists.txt;11;tq60_add_test;/work/wt/win/tests/comm/CMakeLists.txt;0;")
add_test(test_serialscan32 "/usr/lib/wine/wine64" "/work/wt/win/build-windows/tests/comm/test_serialscan32.exe")
set_tests_properties(test_serialscan32 PROPERTIES  TIMEOUT "300" WORKING_DIRECTORY "/work/wt/win/build-windows/tests/comm" _BACKTRACE_TRIPLES "/work/wt/win/cmake/Tq60Test.cmake;54;add_test;/work/wt/win/tests/comm/CMakeLists.txt;13;tq60_add_test;/work/wt/win/tests/comm/CMakeLists.txt;0;")
