#!/usr/bin/env python3
"""One run of the real program in the X server of $DISPLAY, measured from the outside.

  measure_program.py PROGRAM IDLE_SECONDS

Starts PROGRAM (scale 1, signal generator, no audio device), and prints one line of JSON:
  startup_ms   from just before the exec to the first picture on the X server that shows the whole
               screen (the panel grid, drawn last by the full redraw, at (0, 440) in light grey, and
               the title frame at (320, 16) in cyan); pixels are read from the root window at the
               window's position, so an unmapped or half-drawn window never answers
  window_ms    from the exec to the first moment the window exists with its name
  cpu_percent  utime + stime of the process over IDLE_SECONDS with the pointer resting on the
               traces (the readouts refresh ten times a second), as % of one core
  cpu_ns_percent  the same from the scheduler's nanosecond run time (/proc/PID/schedstat)
  vm_hwm_kib   VmHWM (peak resident set) after that time
  exit_status  after ESC, typed into the window with xdotool
(IDLE_SECONDS 0 skips the idle measurement.)
"""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11_window import complete_screen, cpu_ns, cpu_ticks, find_window  # noqa: E402

POINTER_AT = (320, 200)  # on the traces, clear of the panel


def vm_hwm_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=False, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def main():
    program, idle_seconds = sys.argv[1], float(sys.argv[2])
    env = dict(os.environ, LPTANALYZER_SCALE="1", LPTANALYZER_PORT="sim", SDL_AUDIODRIVER="dummy")
    env.pop("SDL_VIDEODRIVER", None)
    start = time.monotonic_ns()
    proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = {}
    window = None
    deadline = start + 10_000_000_000
    while time.monotonic_ns() < deadline and proc.poll() is None:
        if window is None:
            window = find_window(b"lptanalyzer")
            if window is not None:
                result["window_ms"] = (time.monotonic_ns() - start) / 1e6
        if window is not None:
            if complete_screen(window):
                result["startup_ms"] = (time.monotonic_ns() - start) / 1e6
                break
        time.sleep(0.0005)
    if "startup_ms" not in result:
        proc.kill()
        proc.wait()
        sys.exit(f"no complete screen within 10 s (status {proc.returncode})")

    # The pointer rests on the traces; then the program is left alone.
    xdotool("windowfocus", "--sync", str(window))
    xdotool("mousemove", "--sync", "--window", str(window), str(POINTER_AT[0]), str(POINTER_AT[1]))
    time.sleep(0.5)
    if idle_seconds > 0:
        ticks0, ns0, t0 = cpu_ticks(proc.pid), cpu_ns(proc.pid), time.monotonic_ns()
        time.sleep(idle_seconds)
        ticks1, ns1, t1 = cpu_ticks(proc.pid), cpu_ns(proc.pid), time.monotonic_ns()
        wall = (t1 - t0) / 1e9
        result["cpu_percent"] = 100 * (ticks1 - ticks0) / os.sysconf("SC_CLK_TCK") / wall
        result["cpu_ns_percent"] = 100 * (ns1 - ns0) / 1e9 / wall
    result["vm_hwm_kib"] = vm_hwm_kib(proc.pid)

    xdotool("windowfocus", "--sync", str(window))
    xdotool("key", "Escape")
    try:
        result["exit_status"] = proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        result["exit_status"] = "still running 10 s after ESC"
    print(json.dumps(result))


main()
