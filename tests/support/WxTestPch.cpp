// Nothing of its own: the target compiles the precompiled GoogleTest and
// wxWidgets headers that the test programs with windows reuse
// (tests/support/CMakeLists.txt, cmake/Tq60Pch.cmake).
