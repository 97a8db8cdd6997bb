#!/usr/bin/env python3
"""bench/placement.py on small synthetic dumps and traces whose placement errors are known, and on
the real program's dump of the fake port (when the program and the library are given).

  placement_test.py [LPTANALYZER_BINARY LIBFAKE_PARPORT]
"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ beside the sources of the repository
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import placement  # noqa: E402

READ_NS = 1370
CODES = "!\"#$%&'()*+,-./0123456789:;"

# The wires of the synthetic dumps, written out here rather than taken from the tool's table:
# (register, bit, inverted between register and the dump's level).
STATUS_WIRES = [("select", "s", 4, False), ("paper_end", "s", 5, False), ("ack", "s", 6, False),
                ("busy_raw", "s", 7, False)]
PIN_WIRES = [("d0", "d", 0, False), ("d1", "d", 1, False), ("busy", "s", 7, True), ("nstrobe", "c", 0, True),
             ("ninit", "c", 2, False)]


def status_samples(count):
    """Status bytes with changes on every wire at different paces: select every 7 samples, paper_end
    every 11, ack every 13, busy_raw every 50."""
    samples = []
    for k in range(count):
        byte = 0x0F
        byte |= 0x10 if (k // 7) % 2 else 0
        byte |= 0x20 if (k // 11) % 2 else 0
        byte |= 0x40 if (k // 13) % 2 == 0 else 0
        byte |= 0x80 if (k // 50) % 2 else 0
        samples.append({"s": byte})
    return samples


def trace_text(rounds, start_ns=1_000_000_000, claim_gap_ns=20_000, order="dsc", holdups=None):
    """A trace as the fake writes it: a claim, the program's warm-up reading (each register of the
    first sample once), then per sample one read of each register it holds (in `order`), READ_NS
    apart, and the release; `holdups` {k: ns} holds the reads up before sample k. Returns the text
    and each sample's read times."""
    lines = [f"# fake_parport trace: synthetic; read_ns={READ_NS}", f"{start_ns} claim"]
    reads = []
    t = start_ns + claim_gap_ns
    for register in order:
        if rounds and register in rounds[0]:
            reads.append((t, register, 0x5A))
            t += READ_NS
    t += 3 * READ_NS
    times = []
    for k, sample in enumerate(rounds):
        t += (holdups or {}).get(k, 0)
        own = {}
        for register in order:
            if register in sample:
                reads.append((t, register, sample[register]))
                own[register] = t
                t += READ_NS
        times.append(own)
    reads.sort()
    lines += [f"{ns} {register} {byte:02x}" for ns, register, byte in reads]
    lines.append(f"{t + 10_000} release")
    return "\n".join(lines) + "\n", times


def level(sample, register, bit, inverted):
    return ((sample[register] >> bit) & 1) ^ int(inverted)


def dump_text(samples, times_ps, wires=STATUS_WIRES, unit_ps=10_000, header_notes=(), closing_notes=(),
              lost=()):
    """A VCD in the program's layout: sample 0 at #0, a stamp for each sample with a change (the
    time rounded to the unit, never going back), the end, and the notes. Samples in the `lost`
    ranges are not written."""
    out = ["$date\n   2026-12-24 00:00:00\n$end", "$version\n   lptanalyzer test\n$end"]
    out += [f"$comment\n   {note}\n$end" for note in header_notes]
    unit = {1: "1 ps", 10: "10 ps", 1000: "1 ns", 10_000: "10 ns", 100_000: "100 ns", 1_000_000: "1 us"}[unit_ps]
    out.append(f"$timescale {unit} $end\n$scope module lpt_status $end")
    out += [f"$var wire 1 {CODES[i]} {name} $end" for i, (name, *_) in enumerate(wires)]
    out.append("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars")
    out += [f"{level(samples[0], r, b, inv)}{CODES[i]}" for i, (_, r, b, inv) in enumerate(wires)]
    out.append("$end")
    skipped = {k for first, last in lost for k in range(first, last + 1)}
    previous = samples[0]
    last_stamp = 0
    for k in range(1, len(samples)):
        if k in skipped:
            continue
        changes = [f"{level(samples[k], r, b, inv)}{CODES[i]}" for i, (_, r, b, inv) in enumerate(wires)
                   if level(samples[k], r, b, inv) != level(previous, r, b, inv)]
        previous = samples[k]
        if not changes:
            continue
        stamp = round(times_ps[k] / unit_ps)
        if stamp > last_stamp:
            out.append(f"#{stamp}")
            last_stamp = stamp
        out += changes
    out.append(f"#{round(times_ps[-1] / unit_ps) + 1}")
    if closing_notes:
        out.append("$comment\n   " + "\n   ".join(closing_notes) + "\n$end")
    return "\n".join(out) + "\n"


def true_times_ps(times, register="s"):
    """Each sample's true time of its `register` read, from the capture's first read, in ps."""
    first = min(times[0].values())
    return [(own[register] - first) * 1000 for own in times]


class Placement(unittest.TestCase):
    def run_tool(self, dump, trace, *options):
        """The tool's summary as a dict, or (status, stderr) when it fails."""
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "dump.vcd"), "w") as f:
                f.write(dump)
            with open(os.path.join(d, "trace"), "w") as f:
                f.write(trace)
            result = subprocess.run([sys.executable, placement.__file__, os.path.join(d, "dump.vcd"),
                                     os.path.join(d, "trace"), *options, "--summary"],
                                    capture_output=True, text=True)
        if result.returncode != 0:
            return result.returncode, result.stderr
        return dict(item.split("=") for item in result.stdout.split())

    def changes(self, samples, wires=STATUS_WIRES, upto=None):
        """How many wire changes the samples hold."""
        upto = len(samples) if upto is None else upto
        return sum(level(samples[k], r, b, inv) != level(samples[k - 1], r, b, inv)
                   for k in range(1, upto) for _, r, b, inv in wires)

    def test_a_dump_at_the_true_times_is_placed_exactly(self):
        samples = status_samples(400)
        trace, times = trace_text(samples)
        summary = self.run_tool(dump_text(samples, true_times_ps(times)), trace)
        self.assertEqual(summary["changes"], str(self.changes(samples)))
        self.assertEqual((summary["p50_us"], summary["max_us"], summary["over_2_reads"]), ("0.000", "0.000", "0"))
        self.assertEqual(summary["read_ns"], str(READ_NS))
        self.assertEqual(summary["first_read"], "1", "after the warm-up reading")

    def test_a_step_in_the_dump_shows_as_its_size_from_where_it_is(self):
        samples = status_samples(400)
        trace, times = trace_text(samples)
        true = true_times_ps(times)
        # From sample 300 on the dump is 61 us late: a quarter of the changes, all over 2 read times.
        # Sample 98 alone is 3 us late (one read held up): the step found is the lasting one.
        stepped = [t + (61_000_000 if k >= 300 else 0) + (3_000_000 if k == 98 else 0) for k, t in enumerate(true)]
        summary = self.run_tool(dump_text(samples, stepped), trace)
        late = self.changes(samples) - self.changes(samples, upto=300)
        self.assertEqual(summary["over_2_reads"], str(late + 1))
        self.assertEqual(summary["max_us"], "61.000")
        self.assertEqual(summary["p50_us"], "0.000")
        self.assertEqual(summary["p99_us"], "61.000")
        self.assertEqual(summary["step_us"], "61.000")
        last_before = max(k for k in range(1, 300) if samples[k] != samples[k - 1])
        self.assertEqual(summary["step_after_sample"], str(last_before))

    def test_changes_inside_declared_gaps_are_left_out(self):
        samples = status_samples(400)
        # The reads are held up 60 us before sample 130; the dump knows only that samples 100 to 149
        # took that much longer, and spreads them evenly over the time.
        trace, times = trace_text(samples, holdups={130: 60_000})
        true = true_times_ps(times)
        wrong = [true[100] + (true[150] - true[100]) * (k - 100) // 50 if 100 <= k <= 149 else t
                 for k, t in enumerate(true)]
        in_gap = self.changes(samples, upto=150) - self.changes(samples, upto=100)
        gap = "gap: samples 100 to 149 took 128.5 us instead of about 68.5 us; the system held the sampling up"
        for where in ("header_notes", "closing_notes"):
            summary = self.run_tool(dump_text(samples, wrong, **{where: [gap]}), trace)
            self.assertEqual(summary["left_out"], str(in_gap), where)
            self.assertEqual(summary["max_us"], "0.000", where)
            self.assertEqual(summary["changes"], str(self.changes(samples) - in_gap), where)
        # Without the note they count, tens of microseconds off.
        summary = self.run_tool(dump_text(samples, wrong), trace)
        self.assertEqual((summary["changes"], summary["left_out"]), (str(self.changes(samples)), "0"))
        self.assertGreater(float(summary["max_us"]), 20)

    def test_a_held_up_read_declared_by_a_source_that_stamps_every_read_is_left_out(self):
        # The read of one changing sample was stamped 8 us late (the system held the program up
        # between the read and its clock reading); the dump says no read came for that long before it.
        samples = status_samples(400)
        trace, times = trace_text(samples)
        true = true_times_ps(times)
        # A change with no other for 6 reads after it: the reads after the held-up one came on time.
        moves = [k for k in range(1, 400) if samples[k]["s"] != samples[k - 1]["s"]]
        changing = next(k for k, after in zip(moves, moves[1:]) if after - k > 6)
        late = [t + 8_000_000 if k == changing else t for k, t in enumerate(true)]
        gap = (f"gap: no read for 9.37 us before sample {changing} (about 1.37 us between reads); "
               "the system held the sampling up")
        summary = self.run_tool(dump_text(samples, late, closing_notes=[gap]), trace)
        self.assertNotEqual(summary["left_out"], "0")
        self.assertEqual(summary["max_us"], "0.000")
        summary = self.run_tool(dump_text(samples, late), trace)
        self.assertGreater(float(summary["max_us"]), 7)

    def test_lost_samples_are_skipped_in_the_trace_too(self):
        samples = status_samples(400)
        trace, times = trace_text(samples)
        notes = ["400 samples in 548 us, one sample every 1.37 us on average (measured)",
                 "lost: samples 120 to 179 were read but not written (the output did not keep up); "
                 "their values are not in the dump"]
        summary = self.run_tool(dump_text(samples, true_times_ps(times), closing_notes=notes, lost=[(120, 179)]),
                                trace)
        self.assertIsInstance(summary, dict, summary)
        self.assertEqual(summary["max_us"], "0.000")

    def test_a_dump_that_does_not_fit_the_trace_is_refused(self):
        samples = status_samples(400)
        trace, times = trace_text(samples)
        true = true_times_ps(times)
        off = samples[7:] + samples[-1:] * 7  # every value seven reads early: select is high at once
        short = [dict(s) for s in samples]
        for k in range(7, 14):
            short[k]["s"] &= ~0x10  # select's first pulse is not in the dump
        counted = ["400 samples in 548 us, one sample every 1.37 us on average (measured)"]
        for what, dump in [("seven reads off", dump_text(off, true)),
                           ("a pulse the dump lacks", dump_text(short, true)),
                           ("fewer changes than the trace", dump_text(samples[:390] + [samples[389]] * 10, true,
                                                                      closing_notes=counted))]:
            status, errors = self.run_tool(dump, trace)
            self.assertEqual(status, 1, what)
            self.assertTrue(errors.startswith("placement: "), errors)

    def test_the_window_dump_is_the_tightest_reads_of_the_longest_run(self):
        n = 300
        early = status_samples(n)
        late = [{"s": s["s"] ^ 0x10} for s in status_samples(n)]  # another capture: select inverted
        # The capture at start-up, readouts every 0.1 s, the capture after START with one readout
        # 0.5 ms after it: as the window reads the port.
        first, times_first = trace_text(early, start_ns=1_000_000_000)
        start_late = 1_000_000_000 + 400_000_000
        second, times_late = trace_text(late, start_ns=start_late)
        readouts = [(1_000_000_000 + 100_000_000 * i, "s", 0x5F) for i in (2, 3)]
        readouts.append((times_late[-1]["s"] + 500_000, "s", late[-1]["s"] ^ 0x20))
        reads = []
        for text in (first, second):
            reads += [line for line in text.splitlines()[2:-1]]
        reads += [f"{ns} {r} {b:02x}" for ns, r, b in readouts]
        reads.sort(key=lambda line: int(line.split()[0]))
        trace = "\n".join([first.splitlines()[0], first.splitlines()[1]] + reads) + "\n"
        summary = self.run_tool(dump_text(late, true_times_ps(times_late)), trace, "--window",
                                "--window-samples", str(n))
        self.assertEqual(summary["first_read"], str(n + 4),
                         "after the first capture with its warm-up reading, two readouts and this one's warm-up")
        self.assertEqual(summary["max_us"], "0.000")
        # The capture at start-up is found when it is the one dumped.
        summary = self.run_tool(dump_text(early, true_times_ps(times_first)), trace, "--window",
                                "--window-samples", str(n))
        self.assertEqual(summary["first_read"], "1")

    def test_pin_level_wires_of_several_registers_are_placed_read_by_read(self):
        # Data, status and control each sample; the dump carries pin levels (busy and nstrobe
        # inverted from their register bits), each placed at its own register's read.
        samples = []
        for k, status in enumerate(status_samples(300)):
            samples.append({"d": k % 4, "s": status["s"], "c": 0x0C | (1 if (k // 9) % 2 else 0)})
        trace, times = trace_text(samples)
        # A dump stamped at the status reads, counted from the capture's first read (a data read):
        # the data lines were taken one read before, the control lines one read after.
        summary = self.run_tool(dump_text(samples, true_times_ps(times, "s"), wires=PIN_WIRES), trace)
        self.assertEqual(summary["changes"], str(self.changes(samples, wires=PIN_WIRES)))
        self.assertEqual(summary["max_us"], f"{READ_NS / 1000:.3f}")
        # Each register's wires alone, stamped at that register's reads: exact.
        for register in "dsc":
            wires = [w for w in PIN_WIRES if w[1] == register]
            summary = self.run_tool(dump_text(samples, true_times_ps(times, register), wires=wires), trace)
            self.assertIsInstance(summary, dict, f"{register}: {summary}")
            self.assertEqual(summary["max_us"], "0.000", register)
            self.assertEqual(summary["changes"], str(self.changes(samples, wires=wires)), register)
        # The same dump with Busy's level as the register has it does not fit.
        wrong = [("busy", "s", 7, False) if w[0] == "busy" else w for w in PIN_WIRES]
        status, _ = self.run_tool(dump_text(samples, true_times_ps(times, "s"), wires=wrong), trace)
        self.assertEqual(status, 1)

    def test_changes_of_several_samples_under_one_stamp_pair_up(self):
        # Reads 0.1 us apart in a dump of whole microseconds: up to ten samples share a stamp.
        global READ_NS
        saved, READ_NS = READ_NS, 100
        try:
            samples = status_samples(400)
            trace, times = trace_text(samples)
            summary = self.run_tool(dump_text(samples, true_times_ps(times), unit_ps=1_000_000), trace)
        finally:
            READ_NS = saved
        self.assertEqual(summary["changes"], str(self.changes(samples)))
        # Rounded to the microsecond, and never back: at most half a unit off.
        self.assertLessEqual(float(summary["max_us"]), 0.5)

    def test_percentiles_are_nearest_rank(self):
        values = list(range(1, 101))
        self.assertEqual([placement.percentile(values, p) for p in (50, 99, 100)], [50, 99, 100])
        self.assertEqual(placement.percentile([7], 99), 7)
        self.assertEqual(placement.percentile([1, 2, 3], 50), 2)
        # 9 is not exceeded by 90 % of these ten, so 91 % need the 10.
        self.assertEqual(placement.percentile(list(range(1, 11)), 91), 10)


class ProgramOnTheFake(unittest.TestCase):
    """The real program's dump of the fake port fits the fake's trace: the tool reads what the
    program writes, and sample 0 is the first read after the warm-up reading that follows the claim."""
    binary = library = None

    def test_the_programs_capture_fits_the_trace(self):
        if not (self.binary and self.library):
            self.skipTest("no program and library given")
        with tempfile.TemporaryDirectory() as d:
            # A sanitizer build's runtime must not refuse to start behind the preloaded library.
            asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
            env = dict(os.environ, LD_PRELOAD=self.library, FAKE_PARPORT_READ_NS=str(READ_NS),
                       FAKE_PARPORT_TRACE=os.path.join(d, "trace"), ASAN_OPTIONS=asan)
            env.pop("LPTANALYZER_PORT", None)
            subprocess.run([self.binary, "--capture", os.path.join(d, "out.vcd"), "--port", "/dev/parport0",
                            "--samples", "200000", "--quiet"], env=env, check=True, timeout=60)
            result = subprocess.run([sys.executable, placement.__file__, os.path.join(d, "out.vcd"),
                                     os.path.join(d, "trace"), "--summary"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        summary = dict(item.split("=") for item in result.stdout.split())
        self.assertGreater(int(summary["changes"]) + int(summary["left_out"]), 100)


if __name__ == "__main__":
    if len(sys.argv) == 3:
        ProgramOnTheFake.binary, ProgramOnTheFake.library = sys.argv[1], sys.argv[2]
        del sys.argv[1:]
    unittest.main(verbosity=2)
