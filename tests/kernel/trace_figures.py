#!/usr/bin/env python3
"""The fake port's trace of a guest machine's run (tests/fake_parport/README.md, "The trace"), cut
into the stretches of reads that the guest's programs made: what each read, how long it took, how
fast. The trace's times are the host's; the guest's own clock never enters.

usage: trace_figures.py COMMAND TRACE [ARGS]

  runs TRACE [MIN_READS]   one line per run of register reads with no pause over 300 ms in it and
                           at least MIN_READS reads (default 10000), in order:
                           "READS STATUS DATA CONTROL FIRST_NS LAST_NS SPACING_NS PER_SECOND",
                           the reads of each register, the times of the first and the last, the
                           mean spacing of consecutive reads and the reads per second
  registers TRACE          how many reads of each register the whole trace holds: "s 9 d 2 c 0"

A trace that is not one ends with a message on stderr and status 2.
"""
import sys

PAUSE_NS = 300_000_000


def reads(path):
    with open(path, encoding="ascii") as f:
        first = f.readline()
        if not first.startswith("# fake_parport trace"):
            raise ValueError("no fake_parport trace")
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[1] in ("s", "d", "c"):
                yield int(parts[0]), parts[1]
            elif len(parts) >= 2 and parts[1] == "dropped":
                raise ValueError(f"the trace was full and dropped {parts[2]} records")


def runs(path, min_reads="10000"):
    found, current = [], []
    for ns, register in reads(path):
        if current and ns - current[-1][0] > PAUSE_NS:
            found.append(current)
            current = []
        current.append((ns, register))
    if current:
        found.append(current)
    lines = []
    for run in found:
        if len(run) < int(min_reads):
            continue
        count = {r: sum(1 for _, x in run if x == r) for r in "sdc"}
        first, last = run[0][0], run[-1][0]
        spacing = (last - first) / (len(run) - 1)
        lines.append(f"{len(run)} {count['s']} {count['d']} {count['c']} {first} {last} {spacing:.3f} "
                     f"{len(run) * 1e9 / max(last - first, 1):.0f}")
    return "\n".join(lines)


def registers(path):
    count = {"s": 0, "d": 0, "c": 0}
    for _, register in reads(path):
        count[register] += 1
    return " ".join(f"{r} {count[r]}" for r in "sdc")


def main(argv):
    commands = {"runs": runs, "registers": registers}
    if len(argv) < 3 or argv[1] not in commands:
        sys.stderr.write(__doc__)
        return 2
    try:
        print(commands[argv[1]](argv[2], *argv[3:]))
    except (OSError, ValueError, TypeError) as e:
        print(f"trace_figures.py {argv[1]} {argv[2]}: {e}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
