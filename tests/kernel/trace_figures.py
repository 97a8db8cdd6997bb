#!/usr/bin/env python3
"""The fake port's trace of a guest machine's run (tests/fake_parport/README.md, "The trace"), cut
into the stretches of reads that the guest's programs made: what each read, how long it took, how
fast, and where the guest read the port densely enough to see every bit. The trace's times are
the host's; the guest's own clock never enters.

usage: trace_figures.py COMMAND TRACE [ARGS]

  runs TRACE [MIN_READS [PAUSE_MS]]
                            one line per run of register reads with no pause over PAUSE_MS (default
                            300) in it and at least MIN_READS reads (default 10000), in order: "FIRST READS STATUS
                            DATA CONTROL SPACING_NS PER_SECOND", the index of its first read (0-based
                            among all reads, as bench/placement.py --first-read counts), its reads
                            and those of each register, the mean spacing of consecutive reads and
                            the reads per second
  registers TRACE           how many reads of each register the trace holds: "s 9 d 2 c 0"
  hole TRACE FIRST LAST     the longest time between two consecutive reads among reads FIRST to
                            LAST, in ns
  span TRACE FIRST LAST     the time from read FIRST to read LAST, in ns
  clean TRACE FIRST LAST HOLE_NS [DUMP]
                            the bursts (Busy high in the status register) wholly among reads FIRST
                            to LAST that the port was read through without a hole: from the last
                            read before the burst to the first after it, no two status reads more
                            than HOLE_NS apart. A capture of those reads decodes each of them whole
                            where HOLE_NS is short enough for the decoder (half a bit, say). With
                            DUMP, the capture of the status reads after FIRST (its sample k the
                            status read k + 1 from FIRST): only the bursts none of whose reads,
                            nor the reads just before and after them, are among the samples the
                            dump says were read but lost ("lost: samples A to B"), as when the
                            output did not keep up: a hole of the dump's that the port's reads do
                            not show (past the spans it lists, where it counts more: none)
  marked TRACE SAMPLES      for each stretch between two marks (reads of the data register that give
                            0x6d, the byte a test writes there and reads back through /dev/port
                            around what it does in the window, which reads only the status
                            register; the driver's own probe of the port reads other bytes), the
                            capture in it: "FIRST LAST DENSE_FIRST DENSE_LAST", the first and the
                            last of the SAMPLES + 1 status reads (a warm-up read and the samples)
                            that follow each other closest, as a capture's do among the live
                            readout's reads, and the first and the last read of the dense stretch
                            they are in (no two reads more than 5 ms apart: a trigger's wait reads
                            as densely, and the capture after it ends there); "none" where there
                            are fewer
  first-change TRACE FIRST LAST
                            the first status read among reads FIRST to LAST whose bits 4..7 differ
                            from the status read before it: where a trigger on any change fires
  locate TRACE DUMP SAMPLES STRETCH
                            where in stretch STRETCH (0-based) between marks the capture of DUMP (a
                            VCD dump of the status lines, of SAMPLES samples where it names no
                            count of its own) begins, found by the dump's own content: the trace's
                            status reads whose levels show the dump's first values and then its
                            changes in order, each new level, and no other change within the dump's
                            samples; sample 0 where the dump's first change's time says. One read
                            index a line (as bench/placement.py --first-read counts), the closest
                            to the dump's spacing of its changes (samples between them) first; none
                            where nothing fits; "quiet" where the dump changes nowhere (it fits
                            anywhere quiet)
  head TRACE READS          the trace up to its READS-th read (its header, claims and releases kept),
                            for a tool that parses it whole (bench/placement.py)
  passes TRACE SAMPLES STRETCH
                            the calibration's passes in stretch STRETCH (0-based) between marks, each
                            a warm-up read and SAMPLES status reads: "PASSES NS_A_READ", the time the
                            passes spent sampling (every hold-up within them counted, the pauses
                            between them not) over their reads

A trace that is not one ends with a message on stderr and status 2.
"""
import os
import sys
from array import array

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from misfit import Misfit  # noqa: E402
from port_trace import parse_trace  # noqa: E402
from port_wires import WIRES  # noqa: E402
from vcd_dump import parse_dump  # noqa: E402

BURST_BIT = 0x80
STATUS, DATA, CONTROL = ord("s"), ord("d"), ord("c")
MARK = 0x6D
DENSE_NS = 5_000_000


class Reads:
    """A trace's reads: their times, registers and bytes."""

    def __init__(self, times, registers, values):
        self.times, self.registers, self.values = times, registers, values


def load(path):
    """The trace's reads; parsed once, kept beside the trace (PATH.reads) for the next command: a
    calibration's trace holds millions of reads, which take the text parser many seconds."""
    cache = path + ".reads"
    if os.path.exists(cache) and os.path.getmtime(cache) >= os.path.getmtime(path):
        with open(cache, "rb") as f:
            count = int.from_bytes(f.read(8), "little")
            times = array("q")
            times.fromfile(f, count)
            registers = bytearray(f.read(count))
            values = bytearray(f.read(count))
        return Reads(times, registers, values)
    with open(path, encoding="ascii") as f:
        trace = parse_trace(f)
    if trace.dropped:
        raise ValueError(f"the trace was full and dropped {trace.dropped} records")
    try:
        with open(cache, "wb") as f:
            f.write(len(trace.times).to_bytes(8, "little"))
            trace.times.tofile(f)
            f.write(trace.registers)
            f.write(trace.values)
    except OSError:
        pass  # a folder that cannot be written: parsed again next time
    return Reads(trace.times, trace.registers, trace.values)


def runs(path, min_reads="10000", pause_ms="300"):
    trace = load(path)
    times, registers = trace.times, trace.registers
    pause_ns = int(pause_ms) * 1_000_000
    bounds, start = [], 0
    for i in range(1, len(times) + 1):
        if i == len(times) or times[i] - times[i - 1] > pause_ns:
            bounds.append((start, i))
            start = i
    lines = []
    for first, end in bounds:
        reads = end - first
        if reads < int(min_reads):
            continue
        kinds = registers[first:end]
        span = times[end - 1] - times[first]
        lines.append(f"{first} {reads} {kinds.count(STATUS)} {kinds.count(DATA)} {kinds.count(CONTROL)} "
                     f"{span / (reads - 1):.3f} {reads * 1e9 / max(span, 1):.0f}")
    return "\n".join(lines)


def registers(path):
    kinds = load(path).registers
    return f"s {kinds.count(STATUS)} d {kinds.count(DATA)} c {kinds.count(CONTROL)}"


def head(path, count):
    lines, reads = [], 0
    with open(path, encoding="ascii") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[1] in ("s", "d", "c"):
                if reads == int(count):
                    break
                reads += 1
            lines.append(line.rstrip("\n"))
    return "\n".join(lines)


def first_change(path, first, last):
    trace = load(path)
    previous = None
    for i in range(int(first), int(last) + 1):
        if trace.registers[i] != STATUS:
            continue
        level = trace.values[i] & 0xF0
        if previous is not None and level != previous:
            return str(i)
        previous = level
    raise ValueError(f"no change among reads {first} to {last}")


def hole(path, first, last):
    times = load(path).times[int(first):int(last) + 1]
    return str(max((b - a for a, b in zip(times, times[1:])), default=0))


def span(path, first, last):
    times = load(path).times
    return str(times[int(last)] - times[int(first)])


def clean(path, first, last, hole_ns, dump_path=None):
    trace = load(path)
    limit = int(hole_ns)
    lost = []
    if dump_path:
        with open(dump_path, encoding="ascii") as f:
            dump = parse_dump(f.read())
        lost = dump.lost
        # Spans the dump counts but does not list lie after the listed ones: every sample from there.
        if dump.unlisted_lost:
            lost.append((lost[-1][1] + 1 if lost else 0, len(trace.registers)))
    status = [i for i in range(int(first), int(last) + 1) if trace.registers[i] == STATUS]
    count = 0
    k = 0
    while k < len(status):
        if not trace.values[status[k]] & BURST_BIT:
            k += 1
            continue
        begin = k
        while k < len(status) and trace.values[status[k]] & BURST_BIT:
            k += 1
        # Wholly inside: a read without Busy before and after it.
        if begin == 0 or k == len(status):
            continue
        times = [trace.times[status[j]] for j in range(begin - 1, k + 1)]
        # Status read j is the dump's sample j - 1: the burst's reads and their neighbours.
        in_lost = any(a <= k - 1 and b >= begin - 2 for a, b in lost)
        if max(b - a for a, b in zip(times, times[1:])) <= limit and not in_lost:
            count += 1
    return str(count)


def stretches(trace):
    """The status reads between consecutive marks, as lists of read indices."""
    found, current, marked = [], [], False
    for i, register in enumerate(trace.registers):
        if register == DATA and trace.values[i] == MARK:
            if marked:
                found.append(current)
            current, marked = [], True
        elif register == STATUS and marked:
            current.append(i)
    return found


def marked(path, samples):
    trace = load(path)
    size = int(samples) + 1
    lines = []
    for reads in stretches(trace):
        if len(reads) < size:
            lines.append("none")
            continue
        spans = [trace.times[reads[k + size - 1]] - trace.times[reads[k]] for k in range(len(reads) - size + 1)]
        k = spans.index(min(spans))
        begin, end = k, k + size - 1
        while begin > 0 and trace.times[reads[begin]] - trace.times[reads[begin - 1]] <= DENSE_NS:
            begin -= 1
        while end + 1 < len(reads) and trace.times[reads[end + 1]] - trace.times[reads[end]] <= DENSE_NS:
            end += 1
        lines.append(f"{reads[k]} {reads[k + size - 1]} {reads[begin]} {reads[end]}")
    return "\n".join(lines)


def dump_levels(dump, samples):
    """The dump's status lines as one register mask and the masked levels: the first one and the
    one after each stamp's changes, with each stamp as a sample number at the dump's mean period."""
    mask, bits = 0, {}
    for name in dump.wires.values():
        register, bit, inverted = WIRES[name]
        if register != "s":
            raise ValueError(f"the dump's wire {name} is no status line")
        mask |= 1 << bit
        bits[name] = (bit, inverted)

    def set_level(level, name, value):
        bit, inverted = bits[name]
        return level & ~(1 << bit) | ((value ^ int(inverted)) << bit)

    level = 0
    for name, value in dump.initial.items():
        level = set_level(level, name, value)
    if not dump.end_stamp:
        raise ValueError("the dump has no end")
    per_sample = dump.end_stamp / samples
    levels = [(0, level)]
    for stamp, changed in dump.groups:
        for name, value in changed:
            level = set_level(level, name, value)
        if level != levels[-1][1]:
            levels.append((round(stamp / per_sample), level))
    return mask, levels


def locate(path, dump_path, samples, stretch):
    trace = load(path)
    with open(dump_path, encoding="ascii") as f:
        dump = parse_dump(f.read())
    count = dump.samples if dump.samples is not None else int(samples)
    mask, wanted = dump_levels(dump, count)
    found = stretches(trace)
    if int(stretch) >= len(found):
        raise ValueError(f"no stretch {stretch}: the marks make {len(found)}")
    reads = found[int(stretch)]
    if len(wanted) == 1:
        return "quiet"
    if len(reads) < count:
        return ""
    # The stretch's status reads as runs of one level: (first position, level).
    runs = []
    for k, i in enumerate(reads):
        level = trace.values[i] & mask
        if not runs or runs[-1][1] != level:
            runs.append((k, level))
    changes = len(wanted) - 1
    levels = [level for _, level in wanted]
    fits = []
    for r in range(len(runs) - changes):
        if runs[r][1] != levels[0] or [level for _, level in runs[r:r + changes + 1]] != levels:
            continue
        # Sample 0 within run r, the last sample within run r + changes.
        last_end = runs[r + changes + 1][0] - 1 if r + changes + 1 < len(runs) else len(reads) - 1
        low = max(runs[r][0], runs[r + changes][0] - count + 1)
        high = min(runs[r + 1][0] - 1, last_end - count + 1)
        if low > high:
            continue
        # Where the dump's first change says: its time after sample 0 (the dump's stamps are the
        # guest's clock, which runs with the trace's); a sample number from the mean spacing
        # would come out short where hold-ups stretched the mean.
        change_ns = trace.times[reads[runs[r + 1][0]]]
        target_ns = change_ns - dump.groups[0][0] * dump.unit_ps // 1000
        start = low
        while start < high and trace.times[reads[start + 1]] <= target_ns:
            start += 1
        if start < high and target_ns - trace.times[reads[start]] > trace.times[reads[start + 1]] - target_ns:
            start += 1
        misfit = sum(abs((runs[r + j][0] - start) - wanted[j][0]) for j in range(1, changes + 1))
        fits.append((misfit, reads[start]))
    fits.sort()
    return "\n".join(str(read) for _, read in fits)


def passes(path, samples, stretch):
    trace = load(path)
    block = int(samples) + 1
    found = stretches(trace)
    if int(stretch) >= len(found):
        raise ValueError(f"no stretch {stretch}: the marks make {len(found)}")
    status = [trace.times[i] for i in found[int(stretch)]]
    # The live readout before the first pass reads the port every 0.1 s; the passes back to back.
    start = 0
    while start + 1 < len(status) and status[start + 1] - status[start] > 5_000_000:
        start += 1
    count = (len(status) - start) // block
    if count == 0:
        raise ValueError(f"no whole pass of {block} reads among the {len(status) - start} after the first")
    sampling = 0
    for k in range(count):
        first = start + k * block + 1  # the pass's first sample, after its warm-up read
        sampling += status[first + int(samples) - 1] - status[first]
    # What follows the last pass is the readout again, far sparser than any pass.
    rest = status[start + count * block:]
    if len(rest) > 1 and min(b - a for a, b in zip(rest, rest[1:])) < 1_000_000:
        raise ValueError(f"{len(rest)} reads after {count} passes look like another pass: wrong pass size?")
    return f"{count} {sampling / (count * (int(samples) - 1)):.3f}"


def main(argv):
    commands = {"runs": runs, "registers": registers, "hole": hole, "span": span, "clean": clean, "marked": marked,
                "passes": passes, "head": head, "first-change": first_change, "locate": locate}
    if len(argv) < 3 or argv[1] not in commands:
        sys.stderr.write(__doc__)
        return 2
    try:
        print(commands[argv[1]](argv[2], *argv[3:]))
    except (OSError, ValueError, TypeError, IndexError, Misfit) as e:
        print(f"trace_figures.py {argv[1]} {argv[2]}: {e}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
