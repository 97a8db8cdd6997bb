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
  end FILE                      the dump's last time stamp, in ns: where it ends
  gaps FILE                     the gaps the dump names, their stretches in all (ns), and how many
                                more it counts without naming them: "10 52310 336"
  bursts FILE                   the signal generator's bursts the dump holds whole, and how many
                                of them came through the sampling unharmed for a decoder of the
                                serial text and for one of the printer's bytes, clocked by its
                                strobe and by its nAck: "20 18 - -" (see bursts())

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
        self.end = None        # the last time stamp, in units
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
    return f"{ns_text(header)} {round(dump.ns(dump.end or 0) / header)}"


def trigger(dump):
    pattern = re.compile(r"trigger at sample (\d+), ([0-9.]+) (s|ms|us|ns|ps) after the first")
    for line in dump.comment_lines():
        m = pattern.fullmatch(line)
        if m:
            return f"{m.group(1)} {ns_text(duration_ns(m.group(2), m.group(3)))}"
    raise VcdError("no trigger comment")


def gaps(dump):
    named = re.compile(r"gap: (?:no read for|samples \d+ to \d+ took) ([0-9.]+) (s|ms|us|ns|ps)")
    more = re.compile(r"(\d+) more gaps")
    count, total, unnamed = 0, Fraction(0), 0
    for line in dump.comment_lines():
        m = named.match(line)
        if m:
            count += 1
            total += duration_ns(m.group(1), m.group(2))
        m = more.fullmatch(line)
        if m:
            unnamed += int(m.group(1))
    return f"{count} {ns_text(total)} {unnamed}"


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


# The signal generator's burst, as its header (src/ports/signal_generator.h) describes it: the text
# as serial frames at 9600 baud (a start bit, 8 data bits from the lowest, a stop bit, then one bit
# of rest), and the same bytes to a printer: each on D0-D7 from its start bit to the next one's,
# nStrobe low in the first half of its stop bit.
GENERATOR_TEXT = b"Hallo Druckerport!\r\n"
BIT_NS = Fraction(10**9, 9600)
BITS_PER_BYTE = 11
# How far apart the delays of the changes that one decoder reads together may be. A serial frame
# is read from its start bit's edge, each bit in its middle: its edges may be up to half a bit
# (52 us) later or earlier than the start bit's, 40 us with room for the sampling's own steps. A
# printer's byte is taken at its strobe: the byte stands from 9 bits before to 2 bits after it
# (208 us), 150 us with room.
SERIAL_SPREAD_NS = 40000
PRINTER_SPREAD_NS = 150000


def generator_changes():
    """The times (ns after the first start bit) at which each wire of the burst changes."""
    serial, level = [], 1
    for k, byte in enumerate(GENERATOR_TEXT):
        frame = [0] + [(byte >> b) & 1 for b in range(8)] + [1, 1]
        for i, bit in enumerate(frame):
            if bit != level:
                serial.append((BITS_PER_BYTE * k + i) * BIT_NS)
                level = bit
    strobe = [t for k in range(len(GENERATOR_TEXT))
              for t in ((BITS_PER_BYTE * k + 9) * BIT_NS, (BITS_PER_BYTE * k + Fraction(19, 2)) * BIT_NS)]
    # The printer's answer: nAck low for the first half of the gap bit after each stop bit.
    ack = [t for k in range(len(GENERATOR_TEXT))
           for t in ((BITS_PER_BYTE * k + 10) * BIT_NS, (BITS_PER_BYTE * k + Fraction(21, 2)) * BIT_NS)]
    data = {}
    for bit in range(8):
        before, times = 0, []
        for k, byte in enumerate(list(GENERATOR_TEXT) + [0]):
            if (byte >> bit) & 1 != before:
                times.append(BITS_PER_BYTE * k * BIT_NS)
                before = (byte >> bit) & 1
        data[f"d{bit}"] = times
    return {"select": serial, "nstrobe": strobe, "nack": ack, **data}


def decoder_groups(expected):
    """The changes each decoder reads together, as (wire, index) lists, and how far apart their
    delays may be: a serial frame's edges; a printer's strobe with the bytes on either side of it;
    the same clocked by the printer's nAck (where the strobe is not seen: through ppdev, whose
    control register is the driver's copy of the last write)."""
    frame = BITS_PER_BYTE * BIT_NS
    serial = [[("select", i) for i, t in enumerate(expected["select"]) if k * frame <= t < (k + 1) * frame]
              for k in range(len(GENERATOR_TEXT))]
    data = [f"d{b}" for b in range(8)]
    def clocked_by(clock):
        return [[(clock, 2 * k), (clock, 2 * k + 1)] +
                [(w, i) for w in data for i, t in enumerate(expected[w]) if t in (k * frame, (k + 1) * frame)]
                for k in range(len(GENERATOR_TEXT))]
    return {"serial": (["select"], serial, SERIAL_SPREAD_NS),
            "printer": (["nstrobe"] + data, clocked_by("nstrobe"), PRINTER_SPREAD_NS),
            "printer_by_nack": (["nack"] + data, clocked_by("nack"), PRINTER_SPREAD_NS)}


def bursts(dump):
    """The generator's bursts that the dump holds whole, and how many of them came through the
    sampling unharmed for a decoder of the serial text on select and for one of the printer's
    bytes on d0..d7 clocked by nstrobe and by nack: "WHOLE SERIAL PRINTER PRINTER_BY_NACK" ("-"
    for a decoder whose wires the dump lacks).

    A burst is the stretch in which Busy says so (busy_raw 1, or the pin busy 0); whole when it
    begins after #0 and ends before the dump does. The machine that holds the sampling up shows a
    change late (the read after the hold-up took it) or not at all (a pulse fell into it).
    Unharmed for a decoder: every change the generator made on its wires is there, and the delays
    of the changes it reads together (against the generator's times after the burst's first start
    bit) lie no further apart than it allows."""
    if "busy_raw" in dump.wires.values():
        wire, level = "busy_raw", "1"
    elif "busy" in dump.wires.values():
        wire, level = "busy", "0"
    else:
        raise VcdError("no busy_raw or busy wire to find the bursts by")
    dump.wire("select")
    expected = generator_changes()
    decoders = decoder_groups(expected)
    present = {name: all(w in dump.wires.values() for w in wires) for name, (wires, _, _) in decoders.items()}
    whole = []
    start, inside = None, {}  # the burst under way: its start (units), its changes (wire -> ns)
    for time, name, value in dump.changes:
        if name == wire and value == level and time > 0:
            start, inside = time, {}
        elif start is not None and name == wire:
            whole.append(inside)
            start = None
        elif start is not None:
            inside.setdefault(name, []).append(dump.ns(time - start))
    unharmed = {name: 0 for name in decoders}
    for burst in whole:
        first = burst.get("select", [None])[0]
        for name, (wires, groups, spread) in decoders.items():
            if first is None or not present[name]:
                continue
            if any(len(burst.get(w, [])) != len(expected[w]) for w in wires):
                continue
            delays = [[burst[w][i] - first - expected[w][i] for w, i in group] for group in groups]
            unharmed[name] += all(max(d) - min(d) <= spread for d in delays if d)
    counts = [str(unharmed[name]) if present[name] else "-" for name in decoders]
    return f"{len(whole)} {' '.join(counts)}"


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
        "bursts": (0, bursts),
        "gaps": (0, gaps),
        "end": (0, lambda d: ns_text(d.ns(d.end)) if d.end is not None else None),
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
