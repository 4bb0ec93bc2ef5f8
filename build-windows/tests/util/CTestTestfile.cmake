# CMake generated Testfile for 
# Source directory: /work/wt/win/tests/util
# Build directory: /work/wt/win/build-windows/tests/util
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test(test_prefscodec "/usr/lib/wine/wine64" "/work/wt/win/build-windows/tests/util/test_prefscodec.exe")
set_tests_properties(test_prefscodec PROPERTIES  TIMEOUT "300" WORKING_DIRECTORY "/work/wt/win/build-windows/tests/util" _BACKTRACE_TRIPLES "/work/wt/win/cmake/Tq60Test.cmake;54;add_test;/work/wt/win/tests/util/CMakeLists.txt;3;tq60_add_test;/work/wt/win/tests/util/CMakeLists.txt;0;")
add_test(test_prefscodec_fuzz "/usr/lib/wine/wine64" "/work/wt/win/build-windows/tests/util/test_prefscodec_fuzz.exe")
set_tests_properties(test_prefscodec_fuzz PROPERTIES  TIMEOUT "300" WORKING_DIRECTORY "/work/wt/win/build-windows/tests/util" _BACKTRACE_TRIPLES "/work/wt/win/cmake/Tq60Test.cmake;54;add_test;/work/wt/win/tests/util/CMakeLists.txt;5;tq60_add_test;/work/wt/win/tests/util/CMakeLists.txt;0;")
add_test(test_update_check "/usr/lib/wine/wine64" "/work/wt/win/build-windows/tests/util/test_update_check.exe")
set_tests_properties(test_update_check PROPERTIES  TIMEOUT "300" WORKING_DIRECTORY "/work/wt/win/build-windows/tests/util" _BACKTRACE_TRIPLES "/work/wt/win/cmake/Tq60Test.cmake;54;add_test;/work/wt/win/tests/util/CMakeLists.txt;12;tq60_add_test;/work/wt/win/tests/util/CMakeLists.txt;0;")
add_test(test_systeminfo "/usr/lib/wine/wine64" "/work/wt/win/build-windows/tests/util/test_systeminfo.exe")
set_tests_properties(test_systeminfo PROPERTIES  TIMEOUT "300" WORKING_DIRECTORY "/work/wt/win/build-windows/tests/util" _BACKTRACE_TRIPLES "/work/wt/win/cmake/Tq60Test.cmake;54;add_test;/work/wt/win/tests/util/CMakeLists.txt;20;tq60_add_test;/work/wt/win/tests/util/CMakeLists.txt;0;")
add_test(test_text "/usr/lib/wine/wine64" "/work/wt/win/build-windows/tests/util/test_text.exe")
set_tests_properties(test_text PROPERTIES  TIMEOUT "300" WORKING_DIRECTORY "/work/wt/win/build-windows/tests/util" _BACKTRACE_TRIPLES "/work/wt/win/cmake/Tq60Test.cmake;54;add_test;/work/wt/win/tests/util/CMakeLists.txt;23;tq60_add_test;/work/wt/win/tests/util/CMakeLists.txt;0;")
add_test(test_platform_win32 "/usr/lib/wine/wine64" "/work/wt/win/build-windows/tests/util/test_platform_win32.exe")
set_tests_properties(test_platform_win32 PROPERTIES  TIMEOUT "300" WORKING_DIRECTORY "/work/wt/win/build-windows/tests/util" _BACKTRACE_TRIPLES "/work/wt/win/cmake/Tq60Test.cmake;54;add_test;/work/wt/win/tests/util/CMakeLists.txt;27;tq60_add_test;/work/wt/win/tests/util/CMakeLists.txt;0;")
