#!/usr/bin/env python3
"""Reads a Value Change Dump as the program writes it, for the test scripts: one reader, so that
no script takes a dump apart with awk or sed of its own.

usage: vcd_reader.py COMMAND FILE [ARGS]   (FILE - reads the standard input)

  timescale FILE                the time unit as written: "100 ns"
  comments FILE                 every line of every $comment, without its indent, in file order
  period FILE                   the time per sample the header comment names, in ns, and how it
                                came about: "1370 measured" or "2000 given"
  mean-period FILE              the whole capture's mean time per sample in ns and its samples:
                                the closing comment's average where a streamed capture has one,
                                else the header's period and the samples up to the final stamp
  trigger FILE                  the trigger comment's sample and its time in ns: "1000 2000000"
  initial FILE WIRE             the wire's value at #0
  first-change FILE WIRE VALUE  the first time after #0, in ns, at which WIRE takes VALUE;
                                nothing when it never does
  changes FILE                  every value from #0 on, "TIME_NS WIRE VALUE" a line

Times in ns are whole numbers where the unit allows (1 ns and coarser), else decimals. A file that
is no dump, a wire the dump does not have, or a comment that is not there ends with a message on
stderr and status 2.
"""
import re
import sys
from fractions import Fraction

UNIT_PS = {"s": 10**12, "ms": 10**9, "us": 10**6, "ns": 10**3, "ps": 1, "fs": Fraction(1, 1000)}


class VcdError(Exception):
    pass


class Dump:
    """The parts of a dump: its unit, comments, wires and value changes (times in units)."""

    def __init__(self, text):
        self.timescale = None  # "100 ns"
        self.unit_ps = None    # picoseconds a unit, as a Fraction
        self.comments = []     # the raw text of each $comment block
        self.wires = {}        # identifier code -> wire name
        self.changes = []      # (time in units, wire name, value)
        self.end = 0           # the last time stamp (the dump's end, after its last sample)
        self._parse(text)

    def _parse(self, text):
        tokens = [(m.group(), m.start(), m.end()) for m in re.finditer(r"\S+", text)]
        time = None
        i = 0
        while i < len(tokens):
            token, start, end = tokens[i]
            if token.startswith("$") and token not in ("$end", "$dumpvars", "$dumpall", "$dumpon", "$dumpoff"):
                close = next((j for j in range(i + 1, len(tokens)) if tokens[j][0] == "$end"), None)
                if close is None:
                    raise VcdError(f"{token} without $end")
                words = [t[0] for t in tokens[i + 1:close]]
                if token == "$comment":
                    self.comments.append(text[end:tokens[close][1]])
                elif token == "$timescale":
                    self._set_timescale("".join(words))
                elif token == "$var":
                    if len(words) < 4:
                        raise VcdError(f"$var {' '.join(words)}: too short")
                    self.wires[words[2]] = words[3]
                i = close + 1
                continue
            if token.startswith("#"):
                try:
                    time = int(token[1:])
                except ValueError:
                    raise VcdError(f"no time: {token}") from None
                self.end = time
            elif token in ("$end", "$dumpvars", "$dumpall", "$dumpon", "$dumpoff"):
                pass
            elif token[0] in "01xXzZ" and len(token) > 1:
                self._change(time, token[1:], token[0])
            elif token[0] in "bBrR" and i + 1 < len(tokens):
                self._change(time, tokens[i + 1][0], token[1:])
                i += 1
            else:
                raise VcdError(f"cannot read '{token}'")
            i += 1
        if self.unit_ps is None:
            raise VcdError("no $timescale")

    def _set_timescale(self, text):
        m = re.fullmatch(r"(1|10|100)(s|ms|us|ns|ps|fs)", text)
        if not m:
            raise VcdError(f"$timescale {text}: not a VCD time unit")
        self.timescale = f"{m.group(1)} {m.group(2)}"
        self.unit_ps = int(m.group(1)) * Fraction(UNIT_PS[m.group(2)])

    def _change(self, time, code, value):
        if time is None:
            raise VcdError(f"a value of {code} before the first time")
        if code not in self.wires:
            raise VcdError(f"a value of {code}, which no $var declares")
        self.changes.append((time, self.wires[code], value))

    def comment_lines(self):
        return [line.strip() for comment in self.comments for line in comment.splitlines() if line.strip()]

    def ns(self, units):
        return Fraction(units) * self.unit_ps / 1000

    def wire(self, name):
        if name not in self.wires.values():
            raise VcdError(f"no wire {name} (the dump has {', '.join(self.wires.values())})")
        return name


def ns_text(value):
    """A time in ns: whole, or with the decimals it needs."""
    if value.denominator == 1:
        return str(value.numerator)
    return f"{float(value):.6f}".rstrip("0").rstrip(".")


def duration_ns(number, unit):
    return Fraction(number) * UNIT_PS[unit] / 1000


def period(dump):
    pattern = re.compile(r"one sample every ([0-9.]+) (s|ms|us|ns|ps) \((measured|as given)")
    for line in dump.comment_lines():
        m = pattern.search(line)
        if m:
            how = "measured" if m.group(3) == "measured" else "given"
            return f"{ns_text(duration_ns(m.group(1), m.group(2)))} {how}"
    raise VcdError("no comment names the time per sample")


def mean_period(dump):
    pattern = re.compile(r"^(\d+) samples in .*, one sample every ([0-9.]+) (s|ms|us|ns|ps) on average")
    for line in dump.comment_lines():
        m = pattern.search(line)
        if m:
            return f"{ns_text(duration_ns(m.group(2), m.group(3)))} {m.group(1)}"
    header = Fraction(period(dump).split()[0])
    return f"{ns_text(header)} {round(dump.ns(dump.end) / header)}"


def trigger(dump):
    pattern = re.compile(r"trigger at sample (\d+), ([0-9.]+) (s|ms|us|ns|ps) after the first")
    for line in dump.comment_lines():
        m = pattern.fullmatch(line)
        if m:
            return f"{m.group(1)} {ns_text(duration_ns(m.group(2), m.group(3)))}"
    raise VcdError("no trigger comment")


def initial(dump, name):
    dump.wire(name)
    for time, wire, value in dump.changes:
        if time != 0:
            break
        if wire == name:
            return value
    raise VcdError(f"{name} has no value at #0")


def first_change(dump, name, wanted):
    dump.wire(name)
    for time, wire, value in dump.changes:
        if time != 0 and wire == name and value == wanted:
            return ns_text(dump.ns(time))
    return None


def main(argv):
    commands = {
        "timescale": (0, lambda d: d.timescale),
        "comments": (0, lambda d: "\n".join(d.comment_lines()) or None),
        "period": (0, period),
        "mean-period": (0, mean_period),
        "trigger": (0, trigger),
        "initial": (1, initial),
        "first-change": (2, first_change),
        "changes": (0, lambda d: "\n".join(f"{ns_text(d.ns(t))} {w} {v}" for t, w, v in d.changes) or None),
    }
    if len(argv) < 3 or argv[1] not in commands or len(argv) != 3 + commands[argv[1]][0]:
        sys.stderr.write(__doc__)
        return 2
    command, path, args = argv[1], argv[2], argv[3:]
    try:
        text = sys.stdin.read() if path == "-" else open(path, encoding="utf-8").read()
        result = commands[command][1](Dump(text), *args)
    except (OSError, UnicodeDecodeError, VcdError) as e:
        print(f"vcd_reader.py {command} {path}: {e}", file=sys.stderr)
        return 2
    if result is not None:
        print(result)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
