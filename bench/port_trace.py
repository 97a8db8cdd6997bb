"""The fake parallel port's trace (FAKE_PARPORT_TRACE, tests/fake_parport/README.md), read for
bench/placement.py: every register read's time, register and byte, and where the claims came."""
import re
from array import array

from misfit import Misfit


class Trace:
    """The fake port's trace: every register read (time in ns, register letter, byte) in order,
    and where the claims came (the index of the next read)."""

    def __init__(self):
        self.times = array("q")
        self.registers = bytearray()
        self.values = bytearray()
        self.claims = []
        self.dropped = 0
        self.read_ns = None


def parse_trace(lines):
    trace = Trace()
    for line in lines:
        if line.startswith("#"):
            match = re.search(r"read_ns=(\d+)", line)
            if match:
                trace.read_ns = int(match.group(1))
            continue
        parts = line.split()
        if len(parts) == 3 and len(parts[1]) == 1:
            trace.times.append(int(parts[0]))
            trace.registers.append(ord(parts[1]))
            trace.values.append(int(parts[2], 16))
        elif len(parts) == 2 and parts[1] == "claim":
            trace.claims.append(len(trace.times))
        elif len(parts) == 3 and parts[1] == "dropped":
            trace.dropped += int(parts[2])
        elif len(parts) == 2 and parts[1] == "release":
            pass
        elif parts:
            raise Misfit(f"a trace line the tool does not read: {line.strip()}")
    return trace
