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
import ctypes
import ctypes.util
import json
import os
import subprocess
import sys
import time

GRID = (0, 440, (170, 170, 170))
TITLE_FRAME = (320, 16, (0, 170, 170))
POINTER_AT = (320, 200)  # on the traces, clear of the panel

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
libc = ctypes.CDLL(None)
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]


class XImage(ctypes.Structure):  # the leading fields of Xlib's XImage
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
libc.free.argtypes = [ctypes.c_void_p]
ALL_PLANES, Z_PIXMAP = 0xFFFFFFFF, 2

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
root = x11.XDefaultRootWindow(display)


def find_window(name):
    parent, root_out = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    found = None
    if x11.XQueryTree(display, root, ctypes.byref(root_out), ctypes.byref(parent),
                      ctypes.byref(children), ctypes.byref(count)):
        for i in range(count.value):
            title = ctypes.c_char_p()
            if x11.XFetchName(display, children[i], ctypes.byref(title)) and title.value:
                if title.value == name:
                    found = children[i]
                x11.XFree(title)
        if children:
            x11.XFree(children)
    return found


def window_origin(window):
    x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    x11.XTranslateCoordinates(display, window, root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                              ctypes.byref(child))
    return x.value, y.value


def root_pixel(x, y):
    image = x11.XGetImage(display, root, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
    if not image:
        return None
    im = image.contents
    b, g, r = im.data[0], im.data[1], im.data[2]  # 32 bits a pixel, least significant byte first
    libc.free(ctypes.cast(im.data, ctypes.c_void_p))
    libc.free(ctypes.cast(image, ctypes.c_void_p))
    return (r, g, b)


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)


def cpu_ns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])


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
            ox, oy = window_origin(window)
            if all(root_pixel(ox + x, oy + y) == colour for x, y, colour in (GRID, TITLE_FRAME)):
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
