# Precompiled headers: GoogleTest and the common wxWidgets headers take more
# time to parse than most of our sources take to compile, and nearly every
# test program and window source includes them. They are parsed once per build
# folder instead: each header set is precompiled by one target, and the others
# reuse it (REUSE_FROM; a reusing target has the same compiler flags, and GCC
# says so with -Winvalid-pch otherwise).
#   tq60_testsupport (tests/support): GoogleTest, for the test programs without windows;
#   tq60_wxtest_pch (tests/support): GoogleTest and wxWidgets, for the test programs with windows;
#   orvatk_gui (OrvaTk/gui): wxWidgets, for the window libraries.
# The precompiled headers are included ahead of each source; a source still
# includes what it uses itself (the Windows build, which has no precompiled
# headers, compiles every source without them).
option(TQ60_PCH "Precompile the shared GoogleTest and wxWidgets headers" ON)
if(WIN32 OR CMAKE_CROSSCOMPILING)
  set(TQ60_USE_PCH OFF)
else()
  set(TQ60_USE_PCH ${TQ60_PCH})
endif()

set(TQ60_PCH_STD <algorithm> <chrono> <filesystem> <fstream> <functional> <map> <memory> <optional> <string>
    <thread> <vector>)
set(TQ60_PCH_WX <wx/app.h> <wx/button.h> <wx/checkbox.h> <wx/choice.h> <wx/dialog.h> <wx/evtloop.h> <wx/frame.h>
    <wx/gauge.h> <wx/menu.h> <wx/msgdlg.h> <wx/notebook.h> <wx/panel.h> <wx/sizer.h> <wx/statbmp.h>
    <wx/stattext.h> <wx/timer.h>)

# tq60_precompile(TARGET HEADERS...): TARGET precompiles the headers.
function(tq60_precompile target)
  if(TQ60_USE_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# tq60_reuse_pch(TARGET FROM): TARGET reuses the headers FROM precompiled.
function(tq60_reuse_pch target from)
  if(TQ60_USE_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
