# Sourced by the build scripts: configure_build DIR CMAKE-ARGS...
# Configures the build folder DIR with Ninja when it is installed (it starts
# and schedules the many small test programs with far less overhead than
# make), with make otherwise. A folder configured earlier with the other
# generator is configured afresh.
configure_build() {
  local dir=$1 generator="Unix Makefiles"
  shift
  if command -v ninja >/dev/null; then
    generator=Ninja
  fi
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx "CMAKE_GENERATOR:INTERNAL=$generator" "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  cmake -S . -B "$dir" -G "$generator" "$@" >/dev/null
}
