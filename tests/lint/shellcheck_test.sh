#!/usr/bin/env bash
# Every shell script of the repository through shellcheck, at its strictest (style included): the
# *.sh files in scripts/, tests/ and bench/, and .ci/run. Sourced files are followed
# (.shellcheckrc at the top). A missing shellcheck skips (scripts/setup.sh test installs it).
# Usage: shellcheck_test.sh SOURCE_DIR
set -u
# shellcheck source=../support/script_support.sh
. "$(dirname "$0")/../support/script_support.sh"
cd "${1:?usage: shellcheck_test.sh SOURCE_DIR}" || test_fail "no source directory '$1'"
test_need shellcheck

mapfile -t scripts < <(find scripts tests bench -name '*.sh' -type f | sort)
scripts+=(.ci/run)
[ "${#scripts[@]}" -gt 20 ] || test_fail "only ${#scripts[@]} scripts found in $PWD"
shellcheck --severity=style "${scripts[@]}" || test_fail "shellcheck found the above in ${#scripts[@]} scripts"
echo "PASS: ${#scripts[@]} scripts clean"
