# One helper per test program:
#   tq60_add_test(NAME SOURCES ... LIBS ... [GUI] [XLS] [CLI] [SERVER] [TIMEOUT s])
# GUI: runs under its own Xvfb server (tests/xvfb-run-test.sh), labelled "gui"; every other
#      test program is part of the target display_free_tests.
# XLS: reads workbooks back with xlrd (tests/table/XlsReadBack.h, xls_dump.py).
# CLI: runs the tq60-cli program (testpaths::kCli names it, tests/support/TestPaths.h).
# SERVER: starts tq60-support-server on loopback (testpaths::kSupportServer; tests/support/SupportServer.h).
include(GoogleTest)
add_custom_target(display_free_tests)
# In the sanitizer build, leaks that lie wholly inside system libraries are
# suppressed (tests/lsan.supp, each entry with the reason).
set(TQ60_TEST_ENVIRONMENT "")
if(TQ60_SANITIZE)
  set(TQ60_TEST_ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
endif()
# Windows builds run their tests under Wine: the test programs below, which
# need no display, no simulator on a pseudo-terminal, no Python and no POSIX
# facilities in the tests themselves. scripts/test-windows.sh tests the
# Windows programs against the Linux simulator besides.
set(TQ60_WINDOWS_TESTS
  test_link_fuzz test_link_scripted test_packets test_serial_win32 test_serialscan32
  test_platform_win32 test_prefscodec test_prefscodec_fuzz test_systeminfo test_text test_update_check
  test_windows_look)
function(tq60_add_test name)
  cmake_parse_arguments(T "GUI;XLS;CLI;SERVER" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(WIN32 AND NOT name IN_LIST TQ60_WINDOWS_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  # The shared helpers start POSIX processes and sockets; the Windows test
  # programs do without them.
  if(NOT WIN32)
    target_link_libraries(${name} PRIVATE tq60_testsupport)
  endif()
  # First, before the folders of the libraries: tests/support/SupportServer.h
  # is not support-server/SupportServer.h.
  target_include_directories(${name} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  # The precompiled GoogleTest headers, with wxWidgets' for a program that
  # links the window libraries (cmake/Tq60Pch.cmake).
  if(T_LIBS MATCHES "(^|;)(orvatk_gui|tq60_mainwindow|tq60_uitest|tq60_windowtest)(;|$)|wx_gtk|wx_base")
    tq60_reuse_pch(${name} tq60_wxtest_pch)
  else()
    tq60_reuse_pch(${name} tq60_testsupport)
  endif()
  if(T_XLS)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/table)
  endif()
  if(T_CLI)
    add_dependencies(${name} tq60-cli)
  endif()
  if(T_SERVER)
    add_dependencies(${name} tq60-support-server)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(properties TIMEOUT ${T_TIMEOUT})
  if(T_GUI)
    # An X server of its own for each run (tests/xvfb-run-test.sh, which also
    # sets the GTK environment of the tests), also when the cases are listed.
    if(NOT CMAKE_CROSSCOMPILING)
      set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/xvfb-run-test.sh)
    endif()
    list(APPEND properties LABELS gui)
  else()
    add_dependencies(display_free_tests ${name})
  endif()
  if(TQ60_TEST_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT ${TQ60_TEST_ENVIRONMENT})  # one entry: a list would be split apart
  endif()
  # Each case is a test of its own (NAME.Suite.Case, so "ctest -R NAME" still
  # runs a whole program), so that ctest spreads the slow ones over the cores;
  # the cases are listed when ctest runs (not at build time).
  gtest_discover_tests(${name}
    TEST_PREFIX ${name}.
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${properties})
endfunction()
