#!/usr/bin/env python3
"""Placement of a dump's value changes against the port's true reads.

Given a VCD dump written by lptanalyzer and the trace the fake parallel port wrote during the same
run (FAKE_PARPORT_TRACE, see tests/fake_parport/README.md), finds for every value change in the
dump the true read that showed it and reports how far the dump put it from there: p50, p99 and max
of |dump time - true time|, and how many changes lie more than two read times off. Changes inside
the gaps the dump declares ("gap: samples A to B ..." comments) are left out; samples the dump
says were lost ("lost: samples A to B ...") are not in the dump and are skipped in the trace too.

Alignment: the dump's sample 0 is the capture's first read, at dump time 0.
  --capture (default)  the reads after the warm-up reading that follows the port's first claim:
                       `--capture` without a trigger
  --window             an F12 dump of the window's capture: 64,896 reads of the longest run of
                       reads not more than 50 ms apart (the window reads once every 0.1 s outside
                       captures), those of the shortest span: a read of the live readout can
                       come within 50 ms before or after the capture (after it: 0.5 ms seen), and
                       it is left out. Runs of equal or lesser length are tried next when the
                       longest does not fit the dump (the capture at start-up is as long as the
                       one after START)
  --first-read I       read I of the trace (0-based, counting every register read)
Sample k of a wire is the k-th read of the wire's register from there, so a dump whose wires need
several registers a sample (data, status, control) is placed read by read, each against the time
of the capture's first read. Whether the alignment holds is checked: the dump's first values and
every change, wire by wire and in order, must be what the trace's reads show (and, where the dump
names its sample count, no change the trace shows within it may be missing).

Besides the figures it names the largest change, the largest lasting step (where the placement
shifts for good, as at a misplaced run of samples) and the first change over 2 read times;
--errors writes every change's sample, wire, dump time, true time and error.

Usage: placement.py DUMP.vcd TRACE [--capture | --window | --first-read I] [--summary]
                    [--errors FILE.csv]
Exit status 0; 1 when the dump and the trace do not fit together; 2 for a wrong command line.
"""
import argparse
import math
import sys
from array import array
from collections import deque

sys.dont_write_bytecode = True  # no __pycache__ beside the sources of the repository
from capture_alignment import WINDOW_SAMPLES, capture_start, window_starts  # noqa: E402
from misfit import Misfit  # noqa: E402
from port_trace import parse_trace  # noqa: E402
from port_wires import WIRES  # noqa: E402
from vcd_dump import parse_dump  # noqa: E402

def sample_streams(trace, start, registers, skip=0):
    """For each register letter, the indices of its reads from read `start` on, the first `skip` of
    each left out: sample k of a wire on that register is read streams[r][k]."""
    streams = {r: array("l") for r in registers}
    codes = {ord(r): streams[r] for r in registers}
    regs = trace.registers
    for i in range(start, len(regs)):
        stream = codes.get(regs[i])
        if stream is not None:
            stream.append(i)
    return {r: stream[skip:] for r, stream in streams.items()}


def kept_samples(count, lost):
    """The sample numbers below `count` that are in the dump: all but the lost ones."""
    skip = sorted(lost)
    k = 0
    for first, last in skip:
        while k < min(first, count):
            yield k
            k += 1
        k = max(k, last + 1)
    while k < count:
        yield k
        k += 1


def expected_groups(dump, trace, streams, count):
    """The changes the trace shows, as the dump must hold them: [(k, [(name, level), ...])] for
    every kept sample k < count at which a wire of the dump changes, and the first values."""
    names = sorted(set(dump.wires.values()), key=lambda n: (WIRES[n][0], WIRES[n][1], n))
    values = trace.values

    def level(name, k):
        register, bit, inverted = WIRES[name]
        return ((values[streams[register][k]] >> bit) & 1) ^ int(inverted)

    # The bits a register carries for this dump: a sample of a register is only looked at wire by
    # wire where its byte changed under them.
    masks = {}
    for name in names:
        register, bit, _ = WIRES[name]
        masks[register] = masks.get(register, 0) | (1 << bit)
    groups = []
    previous = None
    for k in kept_samples(count, dump.lost):
        if previous is None:
            initial = {name: level(name, k) for name in names}
            previous = k
            continue
        changed = []
        for register, mask in masks.items():
            if (values[streams[register][k]] ^ values[streams[register][previous]]) & mask:
                for name in names:
                    if WIRES[name][0] == register:
                        now = level(name, k)
                        if now != level(name, previous):
                            changed.append((name, now))
        if changed:
            groups.append((k, changed))
        previous = k
    return initial, groups


class Change:
    __slots__ = ("sample", "name", "dump_ps", "true_ps")

    def __init__(self, sample, name, dump_ps, true_ps):
        self.sample = sample
        self.name = name
        self.dump_ps = dump_ps
        self.true_ps = true_ps

    @property
    def error_ps(self):
        return self.dump_ps - self.true_ps


def pair(dump, trace, start, skip=0):
    """Every change of the dump with the true read that showed it, from alignment `start` (the
    first `skip` reads of each register after it no samples)."""
    registers = sorted({WIRES[name][0] for name in dump.wires.values()})
    streams = sample_streams(trace, start, registers, skip)
    available = min(len(stream) for stream in streams.values())
    if available == 0:
        raise Misfit("the trace holds no read of the dump's registers from there")
    # The dump's sample numbers run to the count it names, the lost ones included.
    if dump.samples is not None and dump.samples > available:
        raise Misfit(f"the dump names {dump.samples} samples, the trace holds {available} reads from there")
    count = available if dump.samples is None else dump.samples
    if count == 0:
        raise Misfit("the dump names no sample")
    initial, expected = expected_groups(dump, trace, streams, count)
    if initial != dump.initial:
        raise Misfit(f"the first values differ: dump {sorted(dump.initial.items())}, trace {sorted(initial.items())}")

    # Dump time 0 is the capture's first read, of whichever register a sample reads first.
    # (Of every register the trace holds: a dump may show only some of those the program read.)
    every = sample_streams(trace, start, "dsc", skip)
    first_read = min(stream[0] for stream in every.values() if stream)
    zero_ns = trace.times[first_read]

    def true_ps(name, k):
        return (trace.times[streams[WIRES[name][0]][k]] - zero_ns) * 1000

    changes = []
    e = 0
    for stamp, dumped in dump.groups:
        # One stamp may hold the changes of several samples (the dump gives changes that round to
        # the same unit one stamp, and a stamp never goes back), a wire even more than once: the
        # trace's next samples must account for each wire's changes under it, in their order.
        pending = {}
        for name, level in dumped:
            pending.setdefault(name, deque()).append(level)
        while pending:
            if e == len(expected):
                raise Misfit(f"the dump changes {dumped} at #{stamp}, the trace shows no more changes")
            k, shown = expected[e]
            for name, level in shown:
                if not pending.get(name) or pending[name][0] != level:
                    raise Misfit(f"at #{stamp} the dump changes {dumped}; the trace's next change, "
                                 f"sample {k}, is {shown}")
                pending[name].popleft()
                if not pending[name]:
                    del pending[name]
                changes.append(Change(k, name, stamp * dump.unit_ps, true_ps(name, k)))
            e += 1
    if dump.samples is not None and e != len(expected):
        k, shown = expected[e]
        raise Misfit(f"the trace shows {len(expected) - e} changes more within the dump's samples, the first at "
                     f"sample {k}: {shown}")
    first = registers[0]
    spacing = sorted(trace.times[b] - trace.times[a] for a, b in zip(streams[first][:count - 1],
                                                                       streams[first][1:count]))
    read_ns = spacing[len(spacing) // 2] if spacing else trace.read_ns
    return changes, read_ns, first_read


def percentile(sorted_values, p):
    """Nearest rank: the smallest value that at least p % of the values do not exceed."""
    if not sorted_values:
        return 0
    rank = max(1, math.ceil(p / 100 * len(sorted_values)))
    return sorted_values[rank - 1]


def in_gap(dump, k):
    return any(first <= k <= last for first, last in dump.gaps)


def place(dump, trace, starts):
    """Tries the alignments in order; the first that fits gives the result."""
    misfits = []
    for start, skip in starts:
        try:
            changes, read_ns, first_read = pair(dump, trace, start, skip)
            return first_read, changes, read_ns, misfits
        except Misfit as misfit:
            misfits.append((start, str(misfit)))
    reasons = "; ".join(f"from read {start}: {why}" for start, why in misfits) or "no alignment to try"
    raise Misfit(reasons)


def largest_step(changes, side=9):
    """Where the placement shifts for good: the boundary between two neighbouring changes at which
    the median error of the `side` changes after it differs most from that of the `side` before
    it (a single held-up read moves only a few changes, a misplaced stretch of samples moves all of
    them). (last change before, first after, shift in ps), or None."""
    errors = [c.error_ps for c in changes]
    best = None
    for i in range(side, len(changes) - side + 1):
        jump = percentile(sorted(errors[i:i + side]), 50) - percentile(sorted(errors[i - side:i]), 50)
        if best is None or abs(jump) > abs(best[1]):
            best = (i, jump)
    if best is None:
        return None
    # The medians shift once most of the changes after a boundary are moved: the step itself is
    # the largest jump from one change to the next around there.
    i, jump = best
    j = max(range(max(1, i - side), min(len(changes), i + side)), key=lambda j: abs(errors[j] - errors[j - 1]))
    return changes[j - 1], changes[j], jump


def us(ps):
    return f"{ps / 1e6:.3f} us"


def report(args, dump, trace, start, changes, read_ns, misfits, out=sys.stdout):
    counted = [c for c in changes if not in_gap(dump, c.sample)]
    left_out = len(changes) - len(counted)
    errors = sorted(abs(c.error_ps) for c in counted)
    limit_ps = 2 * read_ns * 1000
    over = [c for c in counted if abs(c.error_ps) > limit_ps]
    p50, p99 = percentile(errors, 50), percentile(errors, 99)
    worst = max(counted, key=lambda c: abs(c.error_ps), default=None)
    step = largest_step(counted)
    if args.summary:
        print(f"changes={len(counted)} left_out={left_out} p50_us={p50 / 1e6:.3f} p99_us={p99 / 1e6:.3f} "
              f"max_us={(errors[-1] if errors else 0) / 1e6:.3f} over_2_reads={len(over)} read_ns={read_ns} "
              f"first_read={start} step_us={(step[2] if step else 0) / 1e6:.3f} "
              f"step_after_sample={step[0].sample if step else -1}", file=out)
        return
    wires = ", ".join(dict.fromkeys(dump.wires.values()))
    print(f"dump: {args.dump}: wires {wires}, {len(changes)} changes"
          + (f", {dump.samples} samples" if dump.samples is not None else ""), file=out)
    print(f"trace: {args.trace}: {len(trace.times)} reads; sample 0 is read {start}"
          + (f" (the alignments before it did not fit: {len(misfits)})" if misfits else ""), file=out)
    if trace.dropped:
        print(f"trace: {trace.dropped} records dropped at its limit", file=out)
    print(f"true read time (median spacing of the samples' reads): {read_ns} ns", file=out)
    print(f"gaps declared: {len(dump.gaps)}, their {left_out} changes left out"
          + (f"; {dump.unlisted_gaps} more gaps not named in the dump, their changes counted"
             if dump.unlisted_gaps else ""), file=out)
    print(f"|dump - true| over {len(counted)} changes: p50 {us(p50)}, p99 {us(p99)}, "
          f"max {us(errors[-1] if errors else 0)}; {len(over)} more than 2 read times ({us(limit_ps)}) off",
          file=out)
    if worst is not None:
        print(f"largest: sample {worst.sample} ({worst.name}), dump {us(worst.dump_ps)}, true {us(worst.true_ps)}",
              file=out)
    if step:
        before, after, jump = step
        print(f"largest lasting step: {jump / 1e6:+.3f} us between samples {before.sample} and {after.sample} "
              f"(the median error of the 9 changes before and after)", file=out)
    if over:
        first = over[0]
        print(f"first over 2 read times: sample {first.sample} ({first.name}), {us(first.error_ps)} off", file=out)


def write_errors(path, dump, changes):
    with open(path, "w") as f:
        f.write("sample,wire,dump_ps,true_ps,error_ps,in_gap\n")
        for c in changes:
            f.write(f"{c.sample},{c.name},{c.dump_ps},{c.true_ps},{c.error_ps},{int(in_gap(dump, c.sample))}\n")


def main(argv):
    parser = argparse.ArgumentParser(description="Placement of a dump's changes against the fake port's true reads.")
    parser.add_argument("dump")
    parser.add_argument("trace")
    how = parser.add_mutually_exclusive_group()
    how.add_argument("--capture", action="store_true", help="sample 0 follows the warm-up reading after the claim (default)")
    how.add_argument("--window", action="store_true", help="an F12 dump of the window's capture")
    how.add_argument("--first-read", type=int, metavar="I", help="sample 0 is read I of the trace (0-based)")
    parser.add_argument("--window-samples", type=int, default=WINDOW_SAMPLES, help=argparse.SUPPRESS)
    parser.add_argument("--summary", action="store_true", help="one line of key=value figures")
    parser.add_argument("--errors", metavar="FILE", help="every change's sample, wire, times and error as CSV")
    args = parser.parse_args(argv)
    try:
        with open(args.dump) as f:
            dump = parse_dump(f.read())
        unknown = [name for name in dump.wires.values() if name not in WIRES]
        if unknown:
            raise Misfit(f"wires the tool does not know: {', '.join(unknown)} (known: {', '.join(sorted(WIRES))})")
        with open(args.trace) as f:
            trace = parse_trace(f)
        registers = {WIRES[name][0] for name in dump.wires.values()}
        if args.first_read is not None:
            starts = [(args.first_read, 0)]
        elif args.window:
            if dump.samples is None:
                dump.samples = args.window_samples
            starts = window_starts(trace, args.window_samples * len(registers))
        else:
            starts = [capture_start(trace)]
        start, changes, read_ns, misfits = place(dump, trace, starts)
    except (Misfit, OSError) as error:
        print(f"placement: {error}", file=sys.stderr)
        return 1
    report(args, dump, trace, start, changes, read_ns, misfits)
    if args.errors:
        write_errors(args.errors, dump, changes)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
