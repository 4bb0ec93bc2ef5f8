# Windows builds (mingw-w64, see cmake/mingw-w64.cmake): every program is one
# .exe with its libraries linked in, and every program takes its byte strings
# (file names, the command line, the environment) as UTF-8.

enable_language(RC)

# The C and C++ runtimes and the thread library linked in: no DLL beside the .exe.
add_link_options(-static -static-libgcc -static-libstdc++)
# Windows 7 and later; the wide-character and UTF-8 interfaces of the system.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
                        __USE_MINGW_ANSI_STDIO=1)

# libcurl is the static library of the prefix, on the system's own TLS (Schannel).
set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)
set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_LINK_LIBRARIES
             z ws2_32 crypt32 bcrypt secur32 advapi32 iphlpapi)

# The manifest that every program carries: the UTF-8 code page for the byte
# string functions of the system and the C runtime (Windows 10 1903 and later),
# so that a file name such as "C:\Users\Zoë\Données\mesures.xls" opens as it is.
set(TQ60_WINDOWS_MANIFEST_RC ${PROJECT_SOURCE_DIR}/cmake/windows/manifest.rc)

# Adds the manifest to every executable of the project (called once, at the
# end of the top folder's CMakeLists.txt).
function(tq60_windows_manifests dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(look ${target} TQ60_WINDOWS_LOOK)
    # The programs carry a manifest of their own (cmake/Tq60Windows.cmake).
    if(type STREQUAL "EXECUTABLE" AND NOT look)
      target_sources(${target} PRIVATE ${TQ60_WINDOWS_MANIFEST_RC})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    tq60_windows_manifests(${subdir})
  endforeach()
endfunction()
