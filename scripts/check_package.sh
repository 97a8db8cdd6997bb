#!/usr/bin/env bash
# CI: builds the Debian package with scripts/package.sh, from a clean build, and checks the build
# (no compiler warning, Debian's build flags as dpkg-buildflags gives them) and what a user gets:
# its files and their modes against packaging/package_contents.txt, the control fields, lintian
# (no error and no warning), the AppStream metadata and the desktop file, the manual page through
# man's own warnings and against the program's --help, the icons' sizes, and the packaged
# program's --version. The same on Debian 12 and 13. Installs the tools it needs; exits non-zero
# when any check fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_missing.sh lintian appstream desktop-file-utils man-db groff-base dpkg-dev

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build_dir=${LPT_PACKAGE_BUILD_DIR:-build-package}
# Every file compiled anew, so that the build's warnings are all in its output.
[ ! -f "$build_dir/Makefile" ] || cmake --build "$build_dir" --target clean
scripts/package.sh 2>&1 >"$work/package" | tee "$work/build.log" >&2
deb=$(tail -n 1 "$work/package")
echo "package: $deb"
app_id=org.lptanalyzer.lptanalyzer
version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
root=$work/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/lptanalyzer
manpage=$root/usr/share/man/man1/lptanalyzer.1.gz

passed=0
failed=0
# check NAME FUNCTION [show]: runs the function; prints what it printed on failure, or always
# with "show".
check() {
  if "$2" >"$work/out" 2>&1; then
    passed=$((passed + 1))
    echo "ok   $1"
    [ "${3:-}" != show ] || sed 's/^/     /' "$work/out"
  else
    failed=$((failed + 1))
    echo "FAIL $1"
    sed 's/^/     /' "$work/out"
  fi
}

build_warnings() {
  ! grep -E 'warning:' "$work/build.log"
}

# Each compiler command of the package build carries dpkg-buildflags' flags, and no optimisation
# level of its own after them (CMake's Release -O3 would override Debian's -O2).
build_flags() {
  local wanted level
  wanted="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS) $(
    DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)"
  level=$(grep -oE -- '(^| )-O[^ ]*' <<<"$wanted" | tail -n 1 | tr -d ' ')
  echo "dpkg-buildflags: $wanted"
  # compile_commands.json has one "command": "…" line for each file compiled.
  grep '"command":' "$build_dir/compile_commands.json" | awk -v wanted="$wanted" -v level="$level" '
    BEGIN { n = split(wanted, flag, " ") }
    {
      sub(/^ *"command": "/, ""); sub(/",?$/, "")
      words = " " $0 " "; last = ""
      for (i = 1; i <= NF; i++) if ($i ~ /^-O/) last = $i
      lacks = ""
      for (i = 1; i <= n; i++) if (index(words, " " flag[i] " ") == 0) lacks = lacks " " flag[i]
      if (lacks != "" || last != level) {
        bad++
        print (lacks != "" ? "lacks" lacks "; " : "") "optimisation " last " (Debian'"'"'s " level "): " $0
      }
      commands++
    }
    END {
      printf "%d compiler commands, %d without Debian'"'"'s flags\n", commands, bad
      exit (bad || !commands) ? 1 : 0
    }'
}

contents() {
  dpkg-deb -c "$deb" >"$work/listing"
  awk '$1 !~ /^d/ { p = $6; sub(/^\./, "", p); print $1, $2, p }' "$work/listing" | sort -k3 >"$work/files"
  grep -v '^#' packaging/package_contents.txt | sort -k3 >"$work/expected"
  local status=0
  # "<" lines are expected and missing (or with another mode), ">" lines are there and unexpected.
  diff "$work/expected" "$work/files" || status=1
  if awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' "$work/listing" | grep .; then
    echo "folders above are not drwxr-xr-x root/root"
    status=1
  fi
  return $status
}

control_fields() {
  local status=0 field expected actual
  for field in Package=lptanalyzer Version="$version" Section=electronics Priority=optional \
               Architecture="$(dpkg --print-architecture)"; do
    expected=${field#*=}
    actual=$(dpkg-deb -f "$deb" "${field%%=*}")
    [ "$actual" = "$expected" ] || { echo "${field%%=*}: '$actual', expected '$expected'"; status=1; }
  done
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  # From the shared libraries the program links: the window library, PNG, the C and C++ run-time.
  local names
  names=$(tr ',|' '\n' <<<"$depends" | awk '{ print $1 }')
  # Debian 13 renamed libraries whose interface has a 64-bit time_t: libpng16-16 became
  # libpng16-16t64. Either name is the library.
  for library in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16 libsystemd0; do
    grep -qxF -e "$library" -e "${library}t64" <<<"$names" || { echo "Depends lacks $library"; status=1; }
  done
  # Build-time packages have no business there: the font is compiled in.
  if grep -Eq -- '-dev$|^unifont' <<<"$names"; then echo "Depends names a build dependency"; status=1; fi
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || { echo "no Maintainer"; status=1; }
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ] || { echo "Description has no long text"; status=1; }
  return $status
}

lintian_clean() {
  # Infos (German words that lintian's English spelling list flags) are shown, not counted.
  lintian --fail-on error,warning --display-info "$deb"
}

appstream() {
  appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" &&
    appstreamcli validate-tree --no-net "$root"
}

desktop_file() {
  local desktop=$root/usr/share/applications/$app_id.desktop status=0
  desktop-file-validate "$desktop" || status=1
  grep -qx 'Exec=lptanalyzer' "$desktop" || { echo "Exec is not the packaged program"; status=1; }
  grep -qx 'Terminal=false' "$desktop" || { echo "Terminal is not false"; status=1; }
  grep -qx "Icon=$app_id" "$desktop" || { echo "Icon is not $app_id"; status=1; }
  return $status
}

# Each icon is a PNG of the size its hicolor folder names, with an alpha channel.
icons() {
  local status=0 size png header
  for size in 48 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    [ -f "$png" ] || { echo "no $size x $size icon"; status=1; continue; }
    # Signature (8 bytes), IHDR length and type (8), width and height (4 + 4), depth, colour type.
    header=$(od -An -tu1 -N26 "$png" | tr -s ' \n' ' ')
    read -r -a b <<<"$header"
    local width=$(((b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19]))
    local height=$(((b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23]))
    if [ "${b[*]:0:4}" != "137 80 78 71" ] || [ "$width" != "$size" ] || [ "$height" != "$size" ] ||
       [ "${b[25]}" != 6 ]; then
      echo "$png: not an RGBA PNG of $size x $size (width $width, height $height, colour type ${b[25]})"
      status=1
    fi
  done
  return $status
}

manual_page() {
  local status=0
  # man's own check, as lintian runs it: any message from groff is a fault in the page.
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manpage" \
    2>"$work/groff" >/dev/null || status=1
  # groff with every warning on: stricter than man's selection; tbl for the page's tables, as man
  # runs it.
  zcat "$manpage" | groff -ww -t -man -z 2>>"$work/groff" || status=1
  if [ -s "$work/groff" ]; then cat "$work/groff"; status=1; fi
  # Without a locale man renders for the ascii device: no glyph there may come out as groff's
  # placeholder ("<micro>") nor a German letter lose its dots ("Prioritat"); the page gives its
  # own ASCII forms (ae, oe, ue, u).
  local plain
  plain=$(zcat "$manpage" | LC_ALL=C MANWIDTH=80 man -l - 2>/dev/null)
  if grep -nE '<[a-z]+>|Prioritat|Lucken|moglich' <<<"$plain"; then
    echo "the page has a character the C locale cannot show (above)"
    status=1
  fi
  grep -q 'Prioritaet' <<<"$plain" || { echo "the page without a locale lacks its ASCII form of ä"; status=1; }
  zcat "$manpage" | grep -q "^\.TH LPTANALYZER 1 \"[0-9-]*\" \"lptanalyzer $version\"" ||
    { echo "the page's .TH line does not name version $version"; status=1; }
  # Every option that --help names has to be in the page (the page spells '-' as '\-').
  local text option
  text=$(zcat "$manpage" | sed 's/\\-/-/g')
  for option in $("$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    grep -qE -- "$option([^a-z-]|\$)" <<<"$text" || { echo "the page does not describe $option"; status=1; }
  done
  # The modes, the screen's commands and the keys that the page is for.
  for word in --capture --vcd --help --version TRIGG START LOAD SAVE UP DOWN ZEIT 'EICH.' \
              'RAST+' 'RAST-' DIR QUIT 'Print Screen' F12 Alt+Enter ESC LPTANALYZER_PORT \
              LPTANALYZER_SCALE LPTANALYZER_DEBUG '.SH EXIT STATUS' '.SH SEE ALSO' sigrok-cli; do
    grep -qwF -- "$word" <<<"$text" || { echo "the page lacks '$word'"; status=1; }
  done
  return $status
}

# The port ready for the seat's user: ppdev in a modules-load.d file, and a udev rule that tags the
# ppdev devices for uaccess before 73-seat-late.rules applies the tag.
port_files() {
  local status=0 rule
  grep -qx ppdev "$root/usr/lib/modules-load.d/lptanalyzer.conf" || { echo "modules-load.d: no ppdev line"; status=1; }
  rule=$(find "$root/usr/lib/udev/rules.d" -name '*.rules')
  [ "$(wc -w <<<"$rule")" -eq 1 ] || { echo "expected one udev rule file, found: $rule"; return 1; }
  local number
  number=$(basename "$rule" | grep -oE '^[0-9]+')
  if [ -z "$number" ] || [ "$number" -ge 73 ]; then echo "$(basename "$rule") comes after 73-seat-late.rules"; status=1; fi
  grep -v '^#' "$rule" | grep -q 'SUBSYSTEM=="ppdev".*TAG+="uaccess"' || { echo "no uaccess tag for ppdev in $rule"; status=1; }
  return $status
}

# postinst and postrm: POSIX shell, and never failing the installation or the removal, whatever
# modprobe and udevadm answer (here they fail, as in a chroot without drivers or udev).
maintainer_scripts() {
  local status=0 script action stubs=$work/stubs
  dpkg-deb -e "$deb" "$work/control"
  mkdir -p "$stubs"
  # shellcheck disable=SC2016 # the stub's own $0 and $*
  printf '#!/bin/sh\necho "$0 $*" >>"%s/calls"\nexit 1\n' "$work" >"$stubs/modprobe"
  cp "$stubs/modprobe" "$stubs/udevadm"
  chmod +x "$stubs/modprobe" "$stubs/udevadm"
  for script in postinst postrm; do
    [ -x "$work/control/$script" ] || { echo "no executable $script"; status=1; continue; }
    if command -v shellcheck >/dev/null; then shellcheck -s sh "$work/control/$script" || status=1; fi
  done
  for action in "postinst configure" "postrm remove" "postrm purge" "postrm upgrade"; do
    read -r script action <<<"$action"
    PATH=$stubs:$PATH sh "$work/control/$script" "$action" ||
      { echo "$script $action: status $? where modprobe and udevadm fail"; status=1; }
  done
  local calls=0
  [ ! -f "$work/calls" ] || calls=$(wc -l <"$work/calls")
  echo "calls of the failing tools: $calls"
  return $status
}

program_version() {
  local out
  out=$("$program" --version)
  echo "$out"
  [[ $out == "lptanalyzer $version "* ]]
}

documents() {
  local doc=$root/usr/share/doc/lptanalyzer
  cmp README.md "$doc/README.md" &&
    cmp packaging/copyright "$doc/copyright" &&
    [ "$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version)" = "$version" ]
}

check "build without compiler warnings" build_warnings
check "build flags of dpkg-buildflags" build_flags
check "contents (dpkg-deb -c)" contents
check "control fields" control_fields
check "lintian" lintian_clean show
check "AppStream metadata" appstream
check "desktop file" desktop_file
check "icons" icons
check "manual page" manual_page
check "port files (modules-load.d, udev rule)" port_files
check "maintainer scripts" maintainer_scripts show
check "lptanalyzer --version" program_version
check "README, copyright, changelog" documents

total=$((passed + failed))
if [ "$failed" -ne 0 ]; then
  echo "package checks: $failed of $total failed"
  exit 1
fi
echo "package checks: all $total passed"
