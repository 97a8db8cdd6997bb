#!/usr/bin/env bash
# Builds the Debian package: the program alone, built with the flags Debian builds its packages
# with (dpkg-buildflags: -O2, debugging information, which CPack strips, and every hardening
# feature), then CPack's DEB generator. Prints the path of the .deb as its last line.
# Usage: scripts/package.sh   (build directory: $LPT_PACKAGE_BUILD_DIR, default build-package;
#                              parallel jobs: $LPT_JOBS, default all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run >&2
# dpkg-dev: dpkg-buildflags, and dpkg-shlibdeps for the Depends line; file: CPack's DEB generator
# finds the programs to hand to dpkg-shlibdeps with it.
scripts/install_missing.sh dpkg-dev file

build_dir=${LPT_PACKAGE_BUILD_DIR:-build-package}
# Files and folders in the package get 0644 and 0755 whatever the caller's umask.
umask 022
# Every hardening feature Debian knows, bindnow included (the default leaves it out).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# CMAKE_BUILD_TYPE=None, as Debian's own CMake builds have it: no flags of a build type (Release's
# -O3) after those of dpkg-buildflags. BUILD_TESTING=OFF: the package build needs neither the tests
# nor GoogleTest. CMAKE_SKIP_INSTALL_ALL_DEPENDENCY: CPack's install step would otherwise build
# every target, the tests included, one job at a time; the one target below builds what the
# package holds. The compile commands let scripts/check_package.sh see the flags each file got.
cmake -S . -B "$build_dir" --no-warn-unused-cli -DCMAKE_BUILD_TYPE=None -DLPT_BENCH=OFF \
  -DBUILD_TESTING=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build_dir" -j "${LPT_JOBS:-$(nproc)}" --target package_files >&2

out_dir=$(cd "$build_dir" && pwd)/packages
rm -rf "$out_dir"
cpack --config "$build_dir/CPackConfig.cmake" -B "$out_dir" >&2
debs=("$out_dir"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "$0: expected one .deb in $out_dir, found: ${debs[*]}" >&2
  exit 1
fi
echo "${debs[0]}"
