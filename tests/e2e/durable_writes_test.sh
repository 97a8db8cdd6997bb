#!/usr/bin/env bash
# Every file the program writes survives a power cut right after: traced with strace, each of
# SAVE, F12, Print Screen (in a real window) and --vcd (on the terminal) writes a temporary file,
# flushes it (fsync), gives it its name (rename; for the exports a rename that does not replace),
# and then flushes the directory that holds the name (open O_DIRECTORY, fsync).
set -u
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
binary=$(realpath "${1:?usage: durable_writes_test.sh LPTANALYZER_BINARY}")
e2e_need_strace

light_red='#FF5555'
work=$(e2e_workdir)
traced=openat,rename,renameat2,link,fsync,unlink
prompt_shown() {  # LAST
  e2e_screenshot "$E2E_SHOT"
  [ "$(e2e_count_colour "$E2E_SHOT" 40 224 8 16 "$light_red")" -gt 0 ] &&
    [ "$(e2e_count_colour "$E2E_SHOT" $(($1 * 8)) 224 $((640 - $1 * 8)) 16 "$light_red")" -eq 0 ]
}
exported() { [ -n "$(cd "$work" && ls lpt-*."$1" 2>/dev/null)" ]; }

# check_durable LOG NAME...: in the strace log, each NAME got its content by a rename from a
# temporary file that was flushed before, and its directory was flushed after.
check_durable() {
  python3 - "$@" <<'PY'
import os, re, sys
log, names = sys.argv[1], sys.argv[2:]
calls = {}    # pid -> [(name, args, result)] in order
pending = {}  # pid -> the first part of an unfinished call
for line in open(log):
    m = re.match(r"(\d+)\s+(.*)$", line.rstrip("\n"))
    if not m:
        continue
    pid, text = m.groups()
    if text.endswith("<unfinished ...>"):
        pending[pid] = text[: -len("<unfinished ...>")]
        continue
    r = re.match(r"<\.\.\. \w+ resumed>(.*)$", text)
    if r:
        text = pending.pop(pid, "") + r.group(1)
    c = re.match(r"(\w+)\((.*)\)\s+=\s+(-?\d+)", text)
    if c:
        calls.setdefault(pid, []).append((c.group(1), c.group(2), int(c.group(3))))

def strings(args):
    return re.findall(r'"((?:[^"\\]|\\.)*)"', args)

problems = []
for name in names:
    found = False
    for pid, seq in calls.items():
        for i, (call, args, result) in enumerate(seq):
            if call not in ("rename", "renameat2") or result != 0 or strings(args)[-1:] != [name]:
                continue
            found = True
            temp = strings(args)[0]
            opened = [j for j in range(i) if seq[j][0] == "openat" and strings(seq[j][1])[:1] == [temp] and seq[j][2] >= 0]
            if not opened:
                problems.append(f"{name}: the temporary file {temp} was not opened here")
                continue
            fd = seq[opened[-1]][2]
            if not any(seq[j][0] == "fsync" and seq[j][1] == str(fd) and seq[j][2] == 0 for j in range(opened[-1], i)):
                problems.append(f"{name}: {temp} was not flushed before its rename")
            # Before the next file is created: this write's own flush of the directory.
            end = next((j for j in range(i + 1, len(seq)) if seq[j][0] == "openat" and "O_CREAT" in seq[j][1]), len(seq))
            directory = os.path.dirname(name) or "."
            dirs = [j for j in range(i + 1, end) if seq[j][0] == "openat" and strings(seq[j][1])[:1] == [directory]
                    and "O_DIRECTORY" in seq[j][1] and seq[j][2] >= 0]
            if not dirs or not any(seq[j][0] == "fsync" and seq[j][1] == str(seq[dirs[0]][2]) and seq[j][2] == 0
                                   for j in range(dirs[0], end)):
                problems.append(f"{name}: the directory {directory} was not flushed after the rename")
            if call == "renameat2" and "RENAME_NOREPLACE" not in args and name.startswith("lpt-"):
                problems.append(f"{name}: renamed so that it could replace a file")
    if not found:
        problems.append(f"{name}: no rename gave it its name")
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
PY
}

E2E_LAUNCH=(strace -f -qq -o "$E2E_DIR/window.strace" -e trace="$traced")
# LeakSanitizer cannot work under a tracer (sanitizer builds): the leak check is left to the
# other tests.
no_leak_check="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
e2e_start "$binary" "$no_leak_check"
e2e_wait_until 20 e2e_panel_drawn || test_fail "the first redraw did not come"

before=$(e2e_region_sum "$E2E_SHOT" 0 0 640 30)
e2e_press SAVE
e2e_wait_until 10 prompt_shown 27 || test_fail "no prompt for the name after SAVE"
e2e_type probe
e2e_key Return
e2e_wait_until 10 prompt_shown 22 || test_fail "no prompt for the note"
e2e_type "fest"
e2e_key Return
e2e_wait_region_change 0 0 640 30 "$before" 10
e2e_key F12 Print
e2e_wait_until 10 exported vcd || test_fail "F12 wrote nothing"
e2e_wait_until 10 exported png || test_fail "Print Screen wrote nothing"
e2e_press QUIT
e2e_wait_exit 10
[ "$E2E_STATUS" -eq 0 ] || test_fail "exit status $E2E_STATUS after QUIT"

vcd=$(cd "$work" && ls lpt-*.vcd)
png=$(cd "$work" && ls lpt-*.png)
problems=$(check_durable "$E2E_DIR/window.strace" probe.log "$vcd" "$png") || test_fail "$problems"

# --vcd on the terminal, into a directory of its own.
mkdir "$work/out"
(cd "$work" && env "$no_leak_check" strace -f -qq -o "$E2E_DIR/vcd.strace" -e trace="$traced" "$binary" --vcd probe.log out/probe.vcd \
  >"$E2E_DIR/vcd.out" 2>&1) || test_fail "--vcd failed: $(cat "$E2E_DIR/vcd.out")"
problems=$(check_durable "$E2E_DIR/vcd.strace" out/probe.vcd) || test_fail "$problems"
echo "ok"
