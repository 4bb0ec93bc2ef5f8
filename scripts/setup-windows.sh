#!/usr/bin/env bash
# Prepares this Debian 12 machine to build the Windows programs and to test them
# under Wine: installs the cross compiler, Wine and NSIS, and cross-builds the
# libraries the programs link (static, from Debian's own source packages) into a
# prefix outside the checkout that later runs reuse:
#   ${TQ60_WIN_PREFIX:-$HOME/.cache/tq60-windows}
# Each library carries a stamp of its version and build flags: a library whose
# version or flags changed (or one it builds on) is built again, the others
# are kept. Sources are unpacked under $TQ60_WIN_PREFIX/src.
#
# TQ60_WIN_JOBS sets the parallel jobs of the library builds (default: cores).
set -euo pipefail

prefix=${TQ60_WIN_PREFIX:-$HOME/.cache/tq60-windows}
jobs=${TQ60_WIN_JOBS:-$(nproc)}
host=x86_64-w64-mingw32
here=$(cd "$(dirname "$0")" && pwd)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# --- Debian packages -------------------------------------------------------

# Debian's source packages: a deb-src entry for the suites of the machine's
# deb entries, added once.
add_deb_src() {
  local list=/etc/apt/sources.list.d/debian.sources
  local src=/etc/apt/sources.list.d/tq60-deb-src.sources
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 1
  fi
  if [ -f "$list" ]; then
    sed 's/^Types:.*/Types: deb-src/' "$list" | as_root tee "$src" >/dev/null
  else
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      as_root tee /etc/apt/sources.list.d/tq60-deb-src.list >/dev/null
  fi
}

install_packages() {
  export DEBIAN_FRONTEND=noninteractive
  add_deb_src || true
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev \
    wine64 nsis xdotool xvfb xauth \
    cmake ninja-build make pkg-config dpkg-dev ccache googletest tcl \
    >/dev/null
  echo "setup-windows: packages installed"
}

# --- Cross-built libraries --------------------------------------------------

mkdir -p "$prefix"/{src,stamps,lib/pkgconfig,include}
export PATH="$PATH"
cc="$host-gcc-posix"
cxx="$host-g++-posix"
toolchain="$here/../cmake/mingw-w64.cmake"

# The unpacked Debian source of PACKAGE (fetched once): prints its folder.
# The newest version comes first; when the mirror no longer holds it (a
# security update replaced), the release's own version.
debian_source() {
  local package=$1 dir suite
  dir=$(find "$prefix/src/$package" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -1)
  if [ -z "$dir" ]; then
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    rm -rf "$prefix/src/$package" && mkdir -p "$prefix/src/$package"
    if ! (cd "$prefix/src/$package" && apt-get source -qq "$package" >/dev/null 2>&1); then
      rm -rf "$prefix/src/$package" && mkdir -p "$prefix/src/$package"
      (cd "$prefix/src/$package" && apt-get source -qq "$package/$suite" >/dev/null 2>&1) ||
        { echo "setup-windows: cannot fetch the Debian source of $package" >&2; exit 1; }
    fi
    dir=$(find "$prefix/src/$package" -mindepth 1 -maxdepth 1 -type d | head -1)
  fi
  [ -n "$dir" ] || { echo "setup-windows: no source folder for $package" >&2; exit 1; }
  echo "$dir"
}

source_version() {
  (cd "$1" && dpkg-parsechangelog -S Version)
}

# The key of a library: its version, its flags, the compiler and the keys of
# the libraries it builds on.
key_of() {
  printf '%s\n' "$@" "$compiler_id" | sha256sum | cut -c1-16
}

is_current() { # NAME KEY
  [ "$(cat "$prefix/stamps/$1" 2>/dev/null)" = "$2" ]
}

stamp() { # NAME KEY
  echo "$2" >"$prefix/stamps/$1"
}

# The folder to build NAME in: a fresh copy of SOURCE (the unpacked source
# stays untouched), or the folder that an interrupted build with the same key
# left, so that the build goes on where it stopped.
fresh_build_dir() { # NAME SOURCE
  local dir="$prefix/build/$1"
  if [ "$(cat "$dir/.tq60-key" 2>/dev/null)" != "$build_key" ]; then
    rm -rf "$dir"
    mkdir -p "$prefix/build"
    cp -a "$2" "$dir"
    echo "$build_key" >"$dir/.tq60-key"
  fi
  echo "$dir"
}

timed() { # NAME COMMAND...
  local name=$1 start=$SECONDS
  shift
  echo "setup-windows: building $name"
  "$@"
  echo "setup-windows: $name built in $((SECONDS - start)) s"
}

# A pkg-config file for a static library of the prefix:
#   write_pc NAME DESCRIPTION VERSION CFLAGS LIBS
# (${prefix} in CFLAGS and LIBS is the prefix).
write_pc() {
  printf 'prefix=%s\nName: %s\nDescription: %s\nVersion: %s\nCflags: %s\nLibs: %s\n' \
    "$prefix" "$1" "$2" "$3" "$4" "$5" >"$prefix/lib/pkgconfig/$1.pc"
}

# GoogleTest from /usr/src/googletest.
gtest_flags="-DBUILD_GMOCK=ON -DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release"
build_gtest() {
  local dir="$prefix/build/googletest"
  rm -rf "$dir"
  cmake -S /usr/src/googletest -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" $gtest_flags >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
  cmake --install "$dir" >/dev/null
}

utf8proc_flags="-DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release -DUTF8PROC_ENABLE_TESTING=OFF"
build_utf8proc() {
  local src=$1 dir="$prefix/build/utf8proc"
  rm -rf "$dir"
  cmake -S "$src" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" $utf8proc_flags >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
  cmake --install "$dir" >/dev/null
  # A static utf8proc must be told so (no dllimport).
  write_pc libutf8proc "UTF-8 processing (static, Windows)" "$2" '-I${prefix}/include -DUTF8PROC_STATIC' \
    '-L${prefix}/lib -lutf8proc'
}

png_flags="--disable-shared --enable-static"
build_libpng() {
  local dir
  dir=$(fresh_build_dir libpng "$1")
  (cd "$dir" && { [ -f config.status ] || ./configure --host=$host CC="$cc" --prefix="$prefix" $png_flags \
    CPPFLAGS="-I/usr/$host/include" LDFLAGS="-L/usr/$host/lib" >/dev/null; } &&
    make -j"$jobs" >/dev/null && make install >/dev/null)
}

curl_flags="--disable-shared --enable-static --with-schannel --with-zlib=/usr/$host
 --without-libpsl --without-brotli --without-zstd --without-libidn2 --without-nghttp2
 --without-libssh2 --without-librtmp --without-ngtcp2 --without-nghttp3
 --disable-ldap --disable-ldaps --disable-rtsp --disable-dict --disable-telnet
 --disable-tftp --disable-pop3 --disable-imap --disable-smb --disable-smtp
 --disable-gopher --disable-mqtt --disable-ftp --disable-file --disable-manual
 --disable-docs"
build_curl() {
  local dir
  dir=$(fresh_build_dir curl "$1")
  (cd "$dir" && { [ -f config.status ] || ./configure --host=$host CC="$cc" --prefix="$prefix" $curl_flags >/dev/null; } &&
    make -j"$jobs" -C lib >/dev/null && make -C lib install >/dev/null &&
    make -C include install >/dev/null && make install-pkgconfigDATA >/dev/null)
}

# libxlsxwriter, with the zip writer and temporary-file code it carries.
xlsx_flags="-DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF"
build_xlsxwriter() {
  local src=$1 dir="$prefix/build/libxlsxwriter"
  rm -rf "$dir"
  cmake -S "$src" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" $xlsx_flags >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
  cmake --install "$dir" >/dev/null
}

# The viewer's workbook readers: FreeXL (.xls) with the small iconv of
# windows/iconv on the system's code pages (Debian has none for mingw-w64),
# expat and zlib's minizip unzip (.xlsx). libxlsxwriter carries its own zip
# writer, so only the reading half of minizip is built here.
iconv_flags="windows/iconv $(cat "$here"/../windows/iconv/* | sha256sum | cut -c1-16)"
build_iconv() {
  local out="$prefix/build/iconv" name
  rm -rf "$out" && mkdir -p "$out"
  for name in iconv localcharset; do
    "$cc" -O2 -c "$here/../windows/iconv/$name.c" -o "$out/$name.o"
    cp "$here/../windows/iconv/$name.h" "$prefix/include/$name.h"
  done
  "$host-ar" rcs "$prefix/lib/libiconv.a" "$out/iconv.o"
  "$host-ar" rcs "$prefix/lib/libcharset.a" "$out/localcharset.o"
}

freexl_flags="--disable-shared --enable-static"
build_freexl() {
  local dir
  dir=$(fresh_build_dir freexl "$1")
  (cd "$dir" && { [ -f config.status ] || ./configure --host=$host CC="$cc" --prefix="$prefix" $freexl_flags \
    CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" >/dev/null; } &&
    make -j"$jobs" -C src >/dev/null && make -C src install >/dev/null && make -C headers install >/dev/null)
  write_pc freexl ".xls reader (static, Windows)" "$2" '-I${prefix}/include' \
    '-L${prefix}/lib -lfreexl -liconv -lcharset -lm'
}

expat_flags="-DBUILD_SHARED_LIBS=OFF -DEXPAT_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release -DEXPAT_BUILD_TOOLS=OFF
 -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF"
build_expat() {
  local src=$1 dir="$prefix/build/expat"
  [ -f "$src/CMakeLists.txt" ] || src="$src/expat"
  rm -rf "$dir"
  cmake -S "$src" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" $expat_flags >/dev/null
  # Debian's patches test "#if XML_DTD == 1", as the autotools build defines it.
  sed -i -E 's/^#define (XML_DTD|XML_NS)$/#define \1 1/' "$dir/expat_config.h"
  cmake --build "$dir" -j"$jobs" >/dev/null
  cmake --install "$dir" >/dev/null
  # A static expat must be told so (no dllimport).
  write_pc expat "XML parser (static, Windows)" "$2" '-I${prefix}/include -DXML_STATIC' '-L${prefix}/lib -lexpat'
}

# SQLite (the record archive): the single-file source made from Debian's source
# by its own build on this machine (which needs tclsh), then compiled for Windows.
sqlite_flags="-O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION"
build_sqlite() {
  local dir
  dir=$(fresh_build_dir sqlite "$1")
  (cd "$dir" && { [ -f sqlite3.c ] || { ./configure --disable-tcl >/dev/null && make sqlite3.c >/dev/null; }; } &&
    "$cc" $sqlite_flags -c sqlite3.c -o sqlite3-win.o &&
    rm -f "$prefix/lib/libsqlite3.a" && "$host-ar" rcs "$prefix/lib/libsqlite3.a" sqlite3-win.o &&
    cp sqlite3.h sqlite3ext.h "$prefix/include/")
  write_pc sqlite3 "SQLite (static, Windows)" "$2" '-I${prefix}/include' '-L${prefix}/lib -lsqlite3'
}

unzip_flags="unzip.c ioapi.c iowin32.c -O2"
build_unzip() {
  local src=$1 out="$prefix/build/unzip"
  rm -rf "$out" && mkdir -p "$out" "$prefix/include/minizip"
  for f in unzip.c ioapi.c iowin32.c; do
    "$cc" -O2 -c "$src/contrib/minizip/$f" -o "$out/${f%.c}.o" -I"$src/contrib/minizip"
  done
  "$host-ar" rcs "$prefix/lib/libunzip.a" "$out"/*.o
  cp "$src"/contrib/minizip/{unzip.h,ioapi.h,iowin32.h} "$prefix/include/minizip/"
  write_pc minizip "zlib's minizip, the unzip half (static, Windows)" "$2" '-I${prefix}/include/minizip' \
    '-L${prefix}/lib -lunzip -lz'
}

# wxWidgets with the parts the programs use (no OpenGL, no debug reports, no
# XRC, web view, media, styled text, ribbon, property grid, AUI or rich text),
# with precompiled headers: its sources then compile in about a third less time.
wx_flags="--with-msw --disable-shared --disable-debug --with-libpng=sys --without-libjpeg
 --without-libtiff --with-zlib=sys --with-expat=no --with-regex=no --disable-xrc
 --disable-webview --disable-mediactrl --disable-stc --disable-ribbon --disable-propgrid
 --disable-aui --disable-richtext --without-opengl --disable-debugreport --enable-pch"
build_wx() {
  local dir
  dir=$(fresh_build_dir wx "$1")
  (cd "$dir" && mkdir -p msw-build && cd msw-build &&
    { [ -f config.status ] || ../configure --host=$host CC="$cc" CXX="$cxx" --prefix="$prefix" $wx_flags \
      CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" >/dev/null; } &&
    make -j"$jobs" >/dev/null && make install >/dev/null)
}

# One library: build it unless its stamp is current. Prints its key.
build_one() { # NAME KEY FUNCTION ARGS...
  local name=$1 key=$2
  shift 2
  if is_current "$name" "$key"; then
    echo "setup-windows: $name is current" >&2
  else
    rm -f "$prefix/stamps/$name"
    build_key=$key timed "$name" "$@" >&2
    stamp "$name" "$key"
  fi
  echo "$key"
}

build_libraries() {
  # Known only once the cross compiler is installed (install_packages).
  compiler_id=$("$cxx" --version | head -1)
  local start=$SECONDS src ver gtest_key utf_key png_key

  ver=$(dpkg-query -W -f='${Version}' googletest)
  gtest_key=$(build_one googletest "$(key_of googletest "$ver" "$gtest_flags")" build_gtest)

  src=$(debian_source utf8proc) || exit 1
  ver=$(source_version "$src")
  utf_key=$(build_one utf8proc "$(key_of utf8proc "$ver" "$utf8proc_flags")" build_utf8proc "$src" "$ver")

  src=$(debian_source libpng1.6) || exit 1
  ver=$(source_version "$src")
  png_key=$(build_one libpng "$(key_of libpng "$ver" "$png_flags")" build_libpng "$src")

  # wxWidgets, the longest by far, builds while the others do.
  local wx_src wx_ver wx_pid
  wx_src=$(debian_source wxwidgets3.2) || exit 1
  wx_ver=$(source_version "$wx_src")
  build_one wx "$(key_of wx "$wx_ver" "$wx_flags" "$png_key")" build_wx "$wx_src" >/dev/null &
  wx_pid=$!

  src=$(debian_source libxlsxwriter) || exit 1
  ver=$(source_version "$src")
  build_one libxlsxwriter "$(key_of libxlsxwriter "$ver" "$xlsx_flags")" build_xlsxwriter "$src" >/dev/null

  local iconv_key
  iconv_key=$(build_one iconv "$(key_of iconv "$iconv_flags")" build_iconv)
  src=$(debian_source freexl) || exit 1
  ver=$(source_version "$src")
  build_one freexl "$(key_of freexl "$ver" "$freexl_flags" "$iconv_key")" build_freexl "$src" "$ver" >/dev/null

  src=$(debian_source expat) || exit 1
  ver=$(source_version "$src")
  build_one expat "$(key_of expat "$ver" "$expat_flags")" build_expat "$src" "$ver" >/dev/null

  src=$(debian_source zlib) || exit 1
  ver=$(source_version "$src")
  build_one unzip "$(key_of unzip "$ver" "$unzip_flags")" build_unzip "$src" "$ver" >/dev/null

  src=$(debian_source sqlite3) || exit 1
  ver=$(source_version "$src")
  build_one sqlite "$(key_of sqlite "$ver" "$sqlite_flags")" build_sqlite "$src" "$ver" >/dev/null

  src=$(debian_source curl) || exit 1
  ver=$(source_version "$src")
  build_one curl "$(key_of curl "$ver" "$curl_flags")" build_curl "$src" >/dev/null

  wait "$wx_pid" || { echo "setup-windows: wxWidgets failed to build" >&2; exit 1; }
  echo "setup-windows: libraries ready in $prefix ($((SECONDS - start)) s)"
}

if [ "${1:-}" != "--libraries-only" ]; then
  install_packages
fi
build_libraries
