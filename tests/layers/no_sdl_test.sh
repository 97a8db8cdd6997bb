#!/usr/bin/env bash
# The programs that open no window must not need SDL2: every binary named here is checked for a
# libSDL2 entry among the shared libraries it needs.
set -u
status=0
for binary in "$@"; do
  if readelf -d "$binary" | grep -q 'NEEDED.*libSDL2'; then
    echo "FAIL: $(basename "$binary") needs libSDL2"
    status=1
  fi
done
[ $status -eq 0 ] && echo "PASS: $# programs without SDL2"
exit $status
