#!/usr/bin/env python3
"""The test scripts' VCD reader (vcd_reader.py) on small dumps of the program's form."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ beside the sources of the repository
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vcd_reader  # noqa: E402

# A triggered capture at 1.37 us a sample in units of 100 ns, with a note of two lines at its end.
DUMP = """$date
   2026-12-24 01:02:08
$end
$version
   lptanalyzer 1.0.0
$end
$comment
   Printer status register bits 4 to 7 as read, one sample every 1.37 us (measured, Signalgenerator); busy_raw is bit 7.
$end
$comment
   trigger at sample 1000, 1.37 ms after the first
$end
$timescale 100 ns $end
$scope module lpt_status $end
$var wire 1 ! select $end
$var wire 1 " paper_end $end
$var wire 1 $ busy_raw $end
$upscope $end
$enddefinitions $end
#0
$dumpvars
1!
0"
0$
$end
#13700
1$
#13714
0!
1"
#20000
1!
#20001
$comment
   64896 samples in 88.9 ms, one sample every 1.37 us on average (measured)
   interrupted: the capture was ended early after 64896 samples
$end
"""


class VcdReaderTest(unittest.TestCase):
    def run_reader(self, *args, text=DUMP):
        with tempfile.NamedTemporaryFile("w", suffix=".vcd", delete=False) as f:
            f.write(text)
        out, err = io.StringIO(), io.StringIO()
        try:
            with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
                status = vcd_reader.main(["vcd_reader.py", args[0], f.name, *args[1:]])
        finally:
            os.unlink(f.name)
        return status, out.getvalue(), err.getvalue()

    def answer(self, *args, text=DUMP):
        status, out, err = self.run_reader(*args, text=text)
        self.assertEqual(status, 0, err)
        return out

    def test_header_unit_period_and_trigger(self):
        self.assertEqual(self.answer("timescale"), "100 ns\n")
        self.assertEqual(self.answer("period"), "1370 measured\n")
        self.assertEqual(self.answer("trigger"), "1000 1370000\n")
        given = DUMP.replace("(measured, Signalgenerator)", "(as given)").replace("1.37 us (", "2 us (")
        self.assertEqual(self.answer("period", text=given), "2000 given\n")

    def test_mean_period_of_the_whole_capture(self):
        # A streamed capture's closing comment gives the whole run's average.
        self.assertEqual(self.answer("mean-period"), "1370 64896\n")
        # Without one, the header's period, over the samples up to the final stamp (#20001, after
        # the last change at #20000: 20001 units of 100 ns, 1460 periods of 1370 ns).
        short = DUMP.replace("   64896 samples in 88.9 ms, one sample every 1.37 us on average (measured)\n", "")
        self.assertEqual(self.answer("mean-period", text=short), "1370 1460\n")
        self.assertEqual(self.answer("mean-period", text=short.replace("#20001\n", "#30001\n")), "1370 2190\n")

    def test_comments_line_by_line_wherever_they_stand(self):
        lines = self.answer("comments").splitlines()
        self.assertEqual(len(lines), 4)
        self.assertEqual(lines[1], "trigger at sample 1000, 1.37 ms after the first")
        self.assertEqual(lines[3], "interrupted: the capture was ended early after 64896 samples")

    def test_values_and_changes_in_nanoseconds(self):
        self.assertEqual(self.answer("initial", "busy_raw"), "0\n")
        self.assertEqual(self.answer("initial", "select"), "1\n")
        self.assertEqual(self.answer("first-change", "busy_raw", "1"), "1370000\n")
        # The value at #0 is no change: select is 1 there, and first becomes 1 again at #20000.
        self.assertEqual(self.answer("first-change", "select", "1"), "2000000\n")
        self.assertEqual(self.answer("first-change", "paper_end", "0"), "")
        changes = self.answer("changes").splitlines()
        self.assertEqual(changes[:3], ["0 select 1", "0 paper_end 0", "0 busy_raw 0"])
        self.assertEqual(changes[-1], "2000000 select 1")
        self.assertEqual(len(changes), 7)
        self.assertEqual(self.answer("end"), "2000100\n")

    def test_gaps_named_and_counted(self):
        self.assertEqual(self.answer("gaps"), "0 0 0\n")
        held = DUMP.replace("   trigger at sample 1000, 1.37 ms after the first\n", """   trigger at sample 1000, 1.37 ms after the first
$end
$comment
   gap: no read for 40.5 us before sample 47 (about 1.37 us between reads); the system held the sampling up
$end
$comment
   gap: samples 256 to 511 took 1.2 ms instead of about 350.72 us; the system held the sampling up
$end
$comment
   80 more gaps
""").replace("   interrupted: the capture", "   gap: no read for 2 ms before sample 70000 (about 1.37 us between reads); the system"
             " held the sampling up\n   5 more gaps\n   interrupted: the capture")
        self.assertEqual(self.answer("gaps", text=held), "3 3240500 85\n")

    def test_finer_units_give_decimals(self):
        fine = DUMP.replace("$timescale 100 ns $end", "$timescale 10 ps $end")
        self.assertEqual(self.answer("first-change", "busy_raw", "1", text=fine), "137\n")
        self.assertEqual(self.answer("first-change", "select", "0", text=fine), "137.14\n")

    def test_the_generators_burst_as_its_header_describes_it(self):
        t = vcd_reader.BIT_NS
        changes = vcd_reader.generator_changes()
        # "H" is 0x48: from the lowest bit 0 0 0 1 0 0 1 0, after the start bit, before the stop bit.
        self.assertEqual(changes["select"][:6], [0, 4 * t, 5 * t, 7 * t, 8 * t, 9 * t])
        self.assertEqual(changes["nstrobe"][:2], [9 * t, 19 * t / 2])
        self.assertEqual(changes["d3"][0], 0)  # bits 3 and 6 of "H" rise with its start bit
        self.assertEqual(changes["d6"][0], 0)
        self.assertEqual(changes["d0"][0], 11 * t)  # "a" (0x61) sets bit 0
        self.assertEqual(len(changes["nstrobe"]), 2 * len(vcd_reader.GENERATOR_TEXT))

    def test_bursts_held_up_or_cut_are_told_from_whole_unharmed_ones(self):
        first_start = int(2 * vcd_reader.BIT_NS)  # after Busy rose: two bits of the clock first
        length = int(224 * vcd_reader.BIT_NS)       # two bits more after the last byte's 11

        def burst(at, late=None, swallow=None):
            """The changes of a burst that begins at `at` ns: `late` (wire, index, ns) one change
            that much later, `swallow` (wire, index) a pulse from that change on missing."""
            out = [(at, "busy_raw", "1")]
            for wire, times in vcd_reader.generator_changes().items():
                level = {"select": 1, "nstrobe": 1, "nack": 1}.get(wire, 0)
                for i, t in enumerate(times):
                    level ^= 1
                    if swallow == (wire, i) or swallow == (wire, i - 1):
                        continue
                    shift = late[2] if late and late[:2] == (wire, i) else 0
                    out.append((at + first_start + int(t) + shift, wire, str(level)))
            out.append((at + length, "busy_raw", "0"))
            return out

        def with_wires(changes, wires):
            return [c for c in changes if c[1] in wires]

        def dump(changes, wires, busy_at_start):
            codes = dict(zip(wires, "!\"#$%&'()*+,-./"))
            text = "$timescale 1 ns $end\n$scope module lpt_port $end\n"
            text += "".join(f"$var wire 1 {codes[w]} {w} $end\n" for w in wires)
            text += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n"
            start = {"select": "1", "nstrobe": "1", "nack": "1", "busy_raw": busy_at_start}
            text += "".join(f"{start.get(w, '0')}{codes[w]}\n" for w in wires) + "$end\n"
            for time, wire, value in sorted(c for c in changes if c[0] > 0):
                text += f"#{time}\n{value}{codes[wire]}\n"
            return text + f"#{changes[-1][0] + 1000}\n"

        period = 10**8
        printer_wires = ["select", "busy_raw", "nstrobe"] + [f"d{b}" for b in range(8)]
        changes = (burst(0)[1:]                                      # under way at #0: not whole
                   + burst(1 * period)                               # unharmed
                   + burst(2 * period, late=("select", 30, 60000))   # a bit's edge 60 us late
                   + burst(3 * period, late=("select", 30, 30000))   # 30 us: a decoder reads it still
                   + burst(4 * period, swallow=("nstrobe", 6))       # a strobe fell into a hold-up
                   + burst(5 * period, late=("d0", 2, 1000000))      # a byte came after its strobe
                   + burst(6 * period)[:-1])                         # the dump ends within it
        # Whole: the five from the second on. For the serial text the one held up at select is
        # harmed, for the printer's bytes the ones with a strobe missing and a byte late.
        self.assertEqual(self.answer("bursts", text=dump(with_wires(changes, printer_wires), printer_wires, "1")),
                         "5 4 3 -\n")
        serial_only = ["select", "busy_raw"]
        self.assertEqual(self.answer("bursts", text=dump(with_wires(changes, serial_only), serial_only, "1")),
                         "5 4 - -\n")
        # Through ppdev the strobe stands still and the printer's nAck clocks the bytes.
        ack_wires = ["select", "busy_raw", "nack"] + [f"d{b}" for b in range(8)]
        changes = (burst(0)[1:] + burst(1 * period) + burst(2 * period)
                   + burst(3 * period, swallow=("nack", 6))          # an answer fell into a hold-up
                   + burst(4 * period, late=("d0", 2, 1000000))      # a byte came after its answer
                   + burst(5 * period) + burst(6 * period)[:-1])
        self.assertEqual(self.answer("bursts", text=dump(with_wires(changes, ack_wires), ack_wires, "1")),
                         "5 5 - 3\n")

    def test_what_is_not_there_is_an_error(self):
        for args, text in [
            (("initial", "ack"), DUMP),                                # no such wire
            (("trigger",), DUMP.replace("trigger at", "no trigger at")),
            (("timescale",), DUMP.replace("$timescale 100 ns $end", "")),
            (("timescale",), DUMP.replace("100 ns", "3 ns")),
            (("changes",), DUMP.replace("#13714\n0!", "#13714\n0%")),  # a code no $var declares
            (("changes",), DUMP.replace("#0\n", "")),                  # values before any time
            (("changes",), DUMP + "junk\n"),
            (("bursts",), DUMP.replace("busy_raw", "other")),        # no wire that tells the bursts
        ]:
            status, out, err = self.run_reader(*args, text=text)
            self.assertEqual(status, 2, args)
            self.assertEqual(out, "")
            self.assertIn("vcd_reader.py", err)


if __name__ == "__main__":
    unittest.main()
