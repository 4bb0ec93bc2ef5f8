# Cross-compiling for 64-bit Windows with mingw-w64 (Debian's posix-thread
# compilers), against the libraries scripts/setup-windows.sh builds into
# ${TQ60_WIN_PREFIX:-$HOME/.cache/tq60-windows}.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TQ60_WIN_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TQ60_WIN_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TQ60_WIN_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TQ60_WIN_HOST}-windres)
set(CMAKE_AR ${TQ60_WIN_HOST}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TQ60_WIN_HOST}-gcc-ranlib-posix CACHE FILEPATH "")

if(DEFINED ENV{TQ60_WIN_PREFIX} AND NOT "$ENV{TQ60_WIN_PREFIX}" STREQUAL "")
  set(TQ60_WIN_PREFIX "$ENV{TQ60_WIN_PREFIX}" CACHE PATH "Cross-built Windows libraries")
else()
  set(TQ60_WIN_PREFIX "$ENV{HOME}/.cache/tq60-windows" CACHE PATH "Cross-built Windows libraries")
endif()
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TQ60_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${TQ60_WIN_PREFIX} /usr/${TQ60_WIN_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH ${TQ60_WIN_PREFIX})
# Prefer the static libraries: each program is one .exe with no DLL beside it.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .lib)

# pkg-config answers for the prefix only, never for the build machine's libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${TQ60_WIN_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# wxWidgets: the prefix's wx-config, static.
set(wxWidgets_CONFIG_EXECUTABLE ${TQ60_WIN_PREFIX}/bin/wx-config)
set(wxWidgets_CONFIG_OPTIONS --static=yes)

# Tests run under Wine, through tests/windows/wine-run.sh.
find_program(TQ60_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TQ60_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh ${TQ60_WINE})
endif()
