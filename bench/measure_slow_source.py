#!/usr/bin/env python3
"""The real program on the generator at a slow pace, in the X server of $DISPLAY, measured from the
outside: how soon the screen comes while the first capture runs, and how soon each way out is
obeyed.

  measure_slow_source.py PROGRAM PACE

PACE is a value of LPTANALYZER_PORT (sim:1s, sim:5ms). Starts PROGRAM three times (scale 1, no
audio device) and prints one line of JSON, times in ms:
  screen_ms        exec to the first picture of the whole screen (the first capture still runs)
  escape_left_ms   ESC during the first capture to the window's title saying it was left
  escape_end_ms    ESC in the main loop after it to the end of the process
  start_left_ms    START, ESC 1.5 s later: ESC to the title saying that capture was left
  trigger_left_ms  the same for TRIGG (null where no edge came within the 1.5 s)
  close_end_ms     the close request during the first capture to the end of the process
  term_end_ms      SIGTERM during the first capture to the end of the process
  term_status      its exit status (143: one signal was enough)
  capture_cpu_percent  utime + stime of the process over 3 s of the first capture, % of one core
"""
import json
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11_window import close_window, complete_screen, cpu_ticks, find_window, window_title  # noqa: E402

LEFT = "lptanalyzer – Aufnahme abgebrochen"
BUTTONS = {"TRIGG": (25, 425), "START": (75, 425)}


def now_ms():
    return time.monotonic_ns() / 1e6


def wait_for(condition, limit_s=20.0, step_s=0.001):
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step_s)
    return False


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def start(program, pace):
    """The program, its window and the moment of the exec; the screen waited for."""
    env = dict(os.environ, LPTANALYZER_SCALE="1", LPTANALYZER_PORT=pace, SDL_AUDIODRIVER="dummy")
    env.pop("SDL_VIDEODRIVER", None)
    t0 = now_ms()
    proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    found = {}

    def screen():
        if "window" not in found:
            window = find_window(b"lptanalyzer")
            if window is None:
                return False
            found["window"] = window
        return complete_screen(found["window"])

    if not wait_for(lambda: proc.poll() is not None or screen(), 10.0, 0.0005) or proc.poll() is not None:
        proc.kill()
        sys.exit(f"{pace}: no complete screen within 10 s")
    screen_ms = now_ms() - t0
    xdotool("windowfocus", "--sync", str(found["window"]))
    return proc, found["window"], screen_ms


def ended_after(proc, since_ms):
    if not wait_for(lambda: proc.poll() is not None, 20.0):
        proc.kill()
        proc.wait()
        return None
    return now_ms() - since_ms


def left_after(window, since_ms):
    if not wait_for(lambda: window_title(window).startswith(LEFT), 10.0, 0.005):
        return None
    return now_ms() - since_ms


def leave(window, command):
    """The command, ESC 1.5 s later, and the time to the title's word that the capture was left."""
    wait_for(lambda: window_title(window) == "lptanalyzer", 10.0, 0.05)  # the notice of before goes
    x, y = BUTTONS[command]
    xdotool("mousemove", "--sync", "--window", str(window), str(x), str(y))
    xdotool("click", "1")
    time.sleep(1.5)
    t = now_ms()
    xdotool("key", "Escape")
    return left_after(window, t)


def main():
    program, pace = sys.argv[1], sys.argv[2]
    result = {"pace": pace}

    proc, window, result["screen_ms"] = start(program, pace)
    ticks0, t0 = cpu_ticks(proc.pid), time.monotonic()
    time.sleep(3)
    result["capture_cpu_percent"] = 100 * (cpu_ticks(proc.pid) - ticks0) / os.sysconf("SC_CLK_TCK") / (
        time.monotonic() - t0)
    t = now_ms()
    xdotool("key", "Escape")
    result["escape_left_ms"] = left_after(window, t)
    result["start_left_ms"] = leave(window, "START")
    result["trigger_left_ms"] = leave(window, "TRIGG")
    time.sleep(0.3)
    t = now_ms()
    xdotool("key", "Escape")
    result["escape_end_ms"] = ended_after(proc, t)

    proc, window, _ = start(program, pace)
    time.sleep(0.5)
    t = now_ms()
    close_window(window)
    result["close_end_ms"] = ended_after(proc, t)

    proc, window, _ = start(program, pace)
    time.sleep(0.5)
    t = now_ms()
    proc.send_signal(signal.SIGTERM)
    result["term_end_ms"] = ended_after(proc, t)
    result["term_status"] = 128 - proc.returncode if proc.returncode < 0 else proc.returncode
    print(json.dumps(result))


main()
