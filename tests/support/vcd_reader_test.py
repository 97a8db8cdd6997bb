#!/usr/bin/env python3
"""The test scripts' VCD reader (vcd_reader.py) on small dumps of the program's form."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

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

    def test_finer_units_give_decimals(self):
        fine = DUMP.replace("$timescale 100 ns $end", "$timescale 10 ps $end")
        self.assertEqual(self.answer("first-change", "busy_raw", "1", text=fine), "137\n")
        self.assertEqual(self.answer("first-change", "select", "0", text=fine), "137.14\n")

    def test_what_is_not_there_is_an_error(self):
        for args, text in [
            (("initial", "ack"), DUMP),                                # no such wire
            (("trigger",), DUMP.replace("trigger at", "no trigger at")),
            (("timescale",), DUMP.replace("$timescale 100 ns $end", "")),
            (("timescale",), DUMP.replace("100 ns", "3 ns")),
            (("changes",), DUMP.replace("#13714\n0!", "#13714\n0%")),  # a code no $var declares
            (("changes",), DUMP.replace("#0\n", "")),                  # values before any time
            (("changes",), DUMP + "junk\n"),
        ]:
            status, out, err = self.run_reader(*args, text=text)
            self.assertEqual(status, 2, args)
            self.assertEqual(out, "")
            self.assertIn("vcd_reader.py", err)


if __name__ == "__main__":
    unittest.main()
