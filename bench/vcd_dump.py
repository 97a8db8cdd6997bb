"""A VCD dump as lptanalyzer writes it, read for bench/placement.py: the time unit, the wires, the
first values, the changes stamp by stamp, and what its comments say about gaps, lost samples and
the sample count."""
import re

from misfit import Misfit

# The wire that is 1 over the stretches where the sampling was held up.
GAP_WIRE = "luecke"
UNIT_PS = {"s": 10**12, "ms": 10**9, "us": 10**6, "ns": 10**3, "ps": 1}


class Dump:
    """A VCD dump: its time unit, wires, first values, changes and the notes it carries."""

    def __init__(self):
        self.unit_ps = None
        self.wires = {}          # code -> name
        self.initial = {}        # name -> level at #0
        self.groups = []         # [(stamp, [(name, level), ...])] in the order of the file
        self.gaps = []           # [(first, last)] sample ranges that took too long
        self.lost = []           # [(first, last)] sample ranges read but not written
        self.unlisted_lost = 0   # spans lost beyond those listed ("N more spans lost")
        self.unlisted_gaps = 0   # "N more gaps": gaps the dump counts but does not name
        self.samples = None      # the sample count the dump names, where it does
        self.end_stamp = None
        self.gap_code = None     # the wire of the held-up stretches ("luecke"), no line of the port
        self.gap_wire = []       # [(stamp, level)] its values, $dumpvars's at stamp None


def parse_dump(text):
    dump = Dump()
    comments = []
    tokens = iter(text.split())
    stamp = None
    in_dumpvars = False

    def until_end():
        words = []
        for token in tokens:
            if token == "$end":
                return words
            words.append(token)
        raise Misfit("the dump ends inside a $ section")

    for token in tokens:
        if token == "$comment":
            comments.append(" ".join(until_end()))
        elif token == "$timescale":
            unit = "".join(until_end())
            match = re.fullmatch(r"(1|10|100)(s|ms|us|ns|ps)", unit)
            if not match:
                raise Misfit(f"a time unit the tool does not know: {unit}")
            dump.unit_ps = int(match.group(1)) * UNIT_PS[match.group(2)]
        elif token == "$var":
            words = until_end()  # wire 1 CODE NAME
            if len(words) < 4:
                raise Misfit(f"a $var it cannot read: {' '.join(words)}")
            if words[3] == GAP_WIRE:
                dump.gap_code = words[2]
            else:
                dump.wires[words[2]] = words[3]
        elif token == "$dumpvars":
            in_dumpvars = True
        elif token == "$end" and in_dumpvars:
            in_dumpvars = False
        elif token.startswith("$"):
            until_end()  # $date, $version, $scope, $upscope, $enddefinitions
        elif token.startswith("#"):
            stamp = int(token[1:])
            dump.end_stamp = stamp
        elif token[0] in "01xXzZ":
            code = token[1:]
            if code == dump.gap_code:
                dump.gap_wire.append((None if in_dumpvars else stamp, int(token[0])))
                continue
            if code not in dump.wires:
                raise Misfit(f"a change of an undeclared wire: {token}")
            name = dump.wires[code]
            level = token[0]
            if level not in "01":
                raise Misfit(f"a level the port cannot have: {token}")
            if in_dumpvars:
                dump.initial[name] = int(level)
            else:
                if stamp is None:
                    raise Misfit("a change before the first time stamp")
                if not dump.groups or dump.groups[-1][0] != stamp:
                    dump.groups.append((stamp, []))
                dump.groups[-1][1].append((name, int(level)))
        else:
            raise Misfit(f"a token the tool does not read: {token}")

    if dump.unit_ps is None:
        raise Misfit("the dump has no $timescale")
    for note in comments:
        for first, last in re.findall(r"gap: samples (\d+) to (\d+)", note):
            dump.gaps.append((int(first), int(last)))
        # A source that stamps every read: the read that ended the stretch, whose level may be of
        # any moment of it.
        for sample in re.findall(r"gap: no read for .*? before sample (\d+)", note):
            dump.gaps.append((int(sample), int(sample)))
        for first, last in re.findall(r"lost: samples (\d+) to (\d+)", note):
            dump.lost.append((int(first), int(last)))
        for count in re.findall(r"(\d+) more spans lost", note):
            dump.unlisted_lost += int(count)
        for count in re.findall(r"(\d+) more gaps", note):
            dump.unlisted_gaps += int(count)
        match = re.search(r"(\d+) samples in ", note)
        if match:
            dump.samples = int(match.group(1))
    return dump
