#!/usr/bin/env python3
"""trace_figures.py on small traces whose answers are known: the runs a guest's programs made, the
bursts read without a hole, the captures between marks and the calibration's passes."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import trace_figures  # noqa: E402

HEADER = "# fake_parport trace: CLOCK_MONOTONIC ns when each read's level was taken; read_ns=1000\n"
REST, BURST = 0x5F, 0xDF  # the status register at rest and with Busy high (bit 7)


def trace_text(records):
    """records: (ns, register letter, byte) or (ns, "claim")."""
    lines = [HEADER]
    for record in records:
        if len(record) == 2:
            lines.append(f"{record[0]} {record[1]}\n")
        else:
            lines.append(f"{record[0]} {record[1]} {record[2]:02x}\n")
    return "".join(lines)


def reads(start, count, spacing, register="s", value=REST):
    return [(start + k * spacing, register, value) for k in range(count)]


class TraceFiguresTest(unittest.TestCase):
    def answer(self, command, records, *args):
        with tempfile.NamedTemporaryFile("w", suffix=".trace", delete=False) as f:
            f.write(trace_text(records))
        out, err = io.StringIO(), io.StringIO()
        try:
            with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
                status = trace_figures.main(["trace_figures.py", command, f.name, *args])
        finally:
            os.unlink(f.name)
            if os.path.exists(f.name + ".reads"):
                os.unlink(f.name + ".reads")
        return status, out.getvalue().strip(), err.getvalue()

    def test_runs_are_cut_at_pauses_and_counted_by_register(self):
        records = [(0, "claim")] + reads(10, 5, 1000)  # the driver's probe: too few to count
        records += reads(1_000_000_000, 20, 2000)
        records += [(1_000_100_000 + k * 4000, r, REST) for k in range(10) for r in "ds"]
        records += reads(2_000_000_000, 30, 3000)
        status, out, _ = self.answer("runs", records, "10")
        self.assertEqual(status, 0)
        first, second = out.splitlines()
        # 20 status reads, then 10 data and 10 status reads 40 us later: one run.
        self.assertEqual(first.split()[:5], ["5", "40", "30", "10", "0"])
        self.assertEqual(second.split()[:5], ["45", "30", "30", "0", "0"])
        self.assertEqual(second.split()[5], "3000.000")
        self.assertEqual(self.answer("registers", records)[1], "s 65 d 10 c 0")
        # With pauses of up to 2 s allowed, all are one run (the probe's reads too); the longest
        # hole from the second run on is the pause before the third.
        status, out, _ = self.answer("runs", records, "10", "2000")
        self.assertEqual(out.split()[:2], ["0", "75"])
        self.assertEqual(self.answer("hole", records, "5", "74")[1], str(2_000_000_000 - 1_000_136_000))
        self.assertEqual(self.answer("hole", records, "5", "24")[1], "2000")
        # From the second run's first read to the third run's second.
        self.assertEqual(self.answer("span", records, "5", "46")[1], str(2_000_003_000 - 1_000_000_000))

    def test_a_burst_counts_as_clean_only_when_read_without_a_hole_and_wholly(self):
        records, now = [], 0

        def add(count, value, hole=0):
            nonlocal now
            now += hole
            for _ in range(count):
                now += 100
                records.append((now, "s", value))

        add(10, REST)
        add(50, BURST)                # read densely: clean
        add(10, REST)
        add(25, BURST)
        add(25, BURST, hole=900)      # a hole: reads 1 us apart
        add(10, REST)
        add(50, BURST)                # runs to the end: not wholly inside
        last = str(len(records) - 1)
        self.assertEqual(self.answer("clean", records, "0", last, "500")[1], "1")
        self.assertEqual(self.answer("clean", records, "0", last, "1000")[1], "2")
        # Without the rest before the first burst, that one is not wholly among the reads.
        self.assertEqual(self.answer("clean", records, "10", last, "1000")[1], "1")
        # Read without a hole, but lost on the way to the dump (sample k: status read k + 1). The
        # first burst is reads 10 to 59, with its neighbours 9 to 60: samples 8 to 59.
        cases = [
            (["lost: samples 30 to 40"], "1"),   # inside the first burst
            (["lost: samples 59 to 59"], "1"),   # the read after it
            (["lost: samples 0 to 7"], "2"),     # before the read before it
            (["lost: samples 0 to 0", "1 more spans lost"], "0"),  # not listed: from there on
        ]
        for notes, expected in cases:
            with self.subTest(notes=notes), tempfile.TemporaryDirectory() as folder:
                dump = os.path.join(folder, "capture.vcd")
                with open(dump, "w", encoding="ascii") as f:
                    f.write("$timescale 1ns $end\n" + "".join(f"$comment {n} $end\n" for n in notes) +
                            "$var wire 1 ! busy_raw $end\n$enddefinitions $end\n#0\n$dumpvars\n0!\n$end\n")
                self.assertEqual(self.answer("clean", records, "0", last, "1000", dump)[1], expected)

    def test_captures_and_passes_between_marks(self):
        mark = lambda ns: [(ns, "d", 0x6D)]  # noqa: E731
        samples = 9
        records = [(5, "d", 0xAA)]                        # the driver's probe: no mark
        records += mark(100)
        records += reads(200_000_000, 3, 100_000_000)     # the live readout, every 0.1 s
        records += reads(500_000_000, samples + 1, 2000)  # a capture: warm-up read and samples
        records += reads(600_000_000, 2, 100_000_000)
        records += mark(900_000_000)
        # The calibration: three passes back to back, each with its warm-up read.
        for p in range(3):
            records += reads(1_000_000_000 + p * 50_000, samples + 1, 3000)
        records += reads(1_300_000_000, 2, 100_000_000)
        records += mark(1_600_000_000)
        status, out, _ = self.answer("marked", records, str(samples))
        self.assertEqual(status, 0)
        # The capture's reads and the dense stretch around them: the capture alone (the readout's
        # reads before and after it are 0.1 s away).
        self.assertEqual(out.splitlines()[0], "5 14 5 14")
        # A trigger on any change: the first read whose bits 4..7 differ from the one before.
        changed = records[:3] + [(300_000_000, "s", REST), (300_001_000, "s", 0x4F), (300_002_000, "s", 0x4F)]
        self.assertEqual(self.answer("first-change", changed, "0", "5")[1], "4")
        self.assertEqual(self.answer("first-change", changed[:3] + [(300_000_000, "s", 0x50)], "0", "2")[0], 2)
        # Each pass: 8 spacings of 3 us between its first and last sample.
        self.assertEqual(self.answer("passes", records, str(samples), "1")[1], "3 3000.000")
        # Passes of the wrong size leave a pass's reads behind: refused.
        self.assertEqual(self.answer("passes", records, "8", "1")[0], 2)
        self.assertEqual(self.answer("passes", records, str(samples), "2")[0], 2)

    def test_a_capture_is_located_by_the_dumps_own_changes(self):
        def vcd(*changes):
            """A dump of Busy as read (bit 7), 10 samples of 1 us (its count not named, as the window's
            dumps), 0 at first, then (sample, level)."""
            lines = ["$timescale 1ns $end", "$var wire 1 ! busy_raw $end",
                     "$enddefinitions $end", "#0", "$dumpvars", "0!", "$end"]
            lines += [f"#{k * 1000}\n{level}!" for k, level in changes] + ["#10000"]
            return "\n".join(lines) + "\n"

        # After the probe and the mark: a burst of two reads in the wait (status reads 5 and 6), the
        # capture's burst of three (23 to 25) three reads after its first sample (20), the readout.
        values = [REST] * 5 + [BURST] * 2 + [REST] * 16 + [BURST] * 3 + [REST] * 10
        records = [(5, "d", 0xAA), (100, "d", 0x6D)]
        records += [(1000 + k * 1000, "s", value) for k, value in enumerate(values)]
        records += [(900_000_000, "d", 0x6D)]
        cases = [
            # Both bursts show the dump's change sequence; the capture's spacing first.
            (vcd((3, 1), (6, 0)), ["22", "4"]),
            # A change the trace never shows there: nowhere.
            (vcd((3, 1), (6, 0), (8, 1)), []),
            # No change at all: a quiet capture fits anywhere quiet, said so.
            (vcd(), ["quiet"]),
        ]
        for text, expected in cases:
            with self.subTest(dump=text.splitlines()[-3:]), tempfile.TemporaryDirectory() as folder:
                dump = os.path.join(folder, "capture.vcd")
                with open(dump, "w", encoding="ascii") as f:
                    f.write(text)
                status, out, err = self.answer("locate", records, dump, "10", "0")
                self.assertEqual(status, 0, err)
                self.assertEqual(out.split(), expected)
                # A stretch the marks do not make is refused.
                status, _, err = self.answer("locate", records, dump, "10", "1")
                self.assertEqual(status, 2)
                self.assertIn("no stretch 1", err)

    def test_the_reads_kept_beside_the_trace_give_the_same_answers(self):
        records = [(0, "claim")] + reads(10, 30, 1000) + [(40_000, "d", 0x6D)] + reads(50_000, 20, 2000)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "trace")
            with open(path, "w") as f:
                f.write(trace_text(records))
            answers = []
            for _ in range(2):
                with contextlib.redirect_stdout(io.StringIO()) as out:
                    trace_figures.main(["trace_figures.py", "runs", path, "5"])
                answers.append(out.getvalue())
            self.assertTrue(os.path.exists(path + ".reads"))
            self.assertEqual(answers[0], answers[1])
            self.assertEqual(answers[0].split()[:4], ["0", "51", "50", "1"])
            # The head up to the 31st read: the header, the claim, 30 status reads and the mark.
            with contextlib.redirect_stdout(io.StringIO()) as out:
                trace_figures.main(["trace_figures.py", "head", path, "31"])
            lines = out.getvalue().splitlines()
            self.assertEqual(len(lines), 33)
            self.assertEqual(lines[-1], "40000 d 6d")

    def test_what_is_no_trace_or_a_full_one_is_an_error(self):
        for text in ["junk\n", HEADER + "12 dropped 7\n"]:
            with tempfile.NamedTemporaryFile("w", delete=False) as f:
                f.write(text)
            err = io.StringIO()
            with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(err):
                status = trace_figures.main(["trace_figures.py", "runs", f.name])
            os.unlink(f.name)
            self.assertEqual(status, 2, text)
            self.assertIn("trace_figures.py runs", err.getvalue())


if __name__ == "__main__":
    unittest.main()
