cmake_minimum_required(VERSION 3.18)
# Writes a C++ source that holds the asset store: every file of the assets
# folder (top level) whose extension is one of the store's 13 kinds, and the
# files built elsewhere (EXTRA_ASSETS, a list: the help book), keyed by base
# name. Run as: cmake -DASSET_DIR=... [-DEXTRA_ASSETS=...] -DOUTPUT=... -P embed_assets.cmake
set(kinds png bmp htb icns ico chm crt jpg jpeg gif sql txt pdf)
file(GLOB candidates LIST_DIRECTORIES false "${ASSET_DIR}/*")
list(APPEND candidates ${EXTRA_ASSETS})
list(SORT candidates)
set(arrays "")
set(entries "")
set(index 0)
foreach(path IN LISTS candidates)
  get_filename_component(name "${path}" NAME)
  string(REGEX MATCH "[^.]*$" ext "${name}")
  string(TOLOWER "${ext}" ext)
  if(NOT name MATCHES "\\." OR NOT ext IN_LIST kinds)
    continue()
  endif()
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
  # break the initialiser into lines of 20 bytes
  string(REGEX REPLACE "(('[^']*',){20})" "\\1\n" body "${body}")
  string(APPEND arrays "static const char asset${index}[] = {\n${body}\n'\\0'};\n")
  string(APPEND entries "    {\"${name}\", std::string(asset${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(content "// Generated at build time from the assets folder; do not edit.
#include \"AssetManager.h\"

namespace {
${arrays}
}  // namespace

namespace orva {

const std::map<std::string, std::string>& dataCache() {
  static const std::map<std::string, std::string> store{
${entries}  };
  return store;
}

}  // namespace orva
")
# Rewrite only on change, so that an unchanged store does not rebuild.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
