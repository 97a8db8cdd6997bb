#!/usr/bin/env bash
# Runs the README's test command, scripts/test.sh, once more as an ordinary user: without root's
# rights and without real-time priority, as most users run it. The user (LPT_TEST_USER, default
# lpt-test; made when missing, without sudo) gets a fresh copy of this work tree in its home (the
# tracked and untracked files, none that git ignores: no build folder), which it builds there in a
# build folder of its own, so nothing of root's builds is reused. What the tests need has to be
# installed already (scripts/setup.sh test as root): this user cannot install anything.
# Usage (as root): scripts/test_as_user.sh [CTEST ARGUMENT...]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "$0: makes a user and runs the tests as it, so it needs root; as yourself run scripts/test.sh" >&2
  exit 2
fi
user=${LPT_TEST_USER:-lpt-test}
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
copy=$home/lptanalyzer
rm -rf "$copy"
mkdir -p "$copy"
git ls-files -z --cached --others --exclude-standard |
  tar --null --files-from=- --ignore-failed-read -cf - | tar -xf - -C "$copy"
chown -R "$user:" "$copy"
echo "scripts/test.sh as $user (uid $(id -u "$user"), no root, no sudo) in $copy"
# A login's environment (su -l: the user's own HOME and PATH), the caller's language kept.
su -l -w LANG "$user" -c "cd $(printf %q "$copy") && ./scripts/test.sh $(printf '%q ' "$@")"
