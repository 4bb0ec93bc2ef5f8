# One helper per test program:
#   tq60_add_test(NAME SOURCES ... LIBS ... [GUI] [XLS] [CLI] [SERVER] [TIMEOUT s])
# GUI: runs under its own Xvfb server (xvfb-run -a), labelled "gui"; every other
#      test program is part of the target display_free_tests.
# XLS: reads workbooks back with xlrd (tests/table/XlsReadBack.h, xls_dump.py).
# CLI: runs the tq60-cli program (TQ60_CLI names it).
# SERVER: starts tq60-support-server on loopback (TQ60_SUPPORT_SERVER names it; tests/support/SupportServer.h).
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
  test_platform_win32 test_prefscodec test_prefscodec_fuzz test_systeminfo test_text test_update_check)
function(tq60_add_test name)
  cmake_parse_arguments(T "GUI;XLS;CLI;SERVER" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(WIN32 AND NOT name IN_LIST TQ60_WINDOWS_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  if(T_XLS)
    target_compile_definitions(${name} PRIVATE
      TQ60_PYTHON="${TQ60_PYTHON}"
      XLS_DUMP_SCRIPT="${PROJECT_SOURCE_DIR}/tests/table/xls_dump.py")
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/table)
  endif()
  if(T_CLI)
    target_compile_definitions(${name} PRIVATE TQ60_CLI="$<TARGET_FILE:tq60-cli>")
    add_dependencies(${name} tq60-cli)
  endif()
  if(T_SERVER)
    target_compile_definitions(${name} PRIVATE TQ60_SUPPORT_SERVER="$<TARGET_FILE:tq60-support-server>")
    add_dependencies(${name} tq60-support-server)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(T_GUI)
    add_test(NAME ${name}
             COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "NO_AT_BRIDGE=1;GDK_BACKEND=x11;${TQ60_TEST_ENVIRONMENT}"
                         LABELS gui)
  else()
    add_test(NAME ${name} COMMAND ${name})
    add_dependencies(display_free_tests ${name})
    if(TQ60_TEST_ENVIRONMENT)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${TQ60_TEST_ENVIRONMENT}")
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
