#!/usr/bin/env python3
"""The include check (check_layers.py) on small source trees: what it must refuse and what it lets
through."""
import contextlib
import io
import os
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402


def check(files):
    """check_layers on a tree of {path: [included paths]}: (status, printed lines)."""
    with tempfile.TemporaryDirectory() as top:
        src = Path(top)
        for name, includes in files.items():
            path = src / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text("".join(f'#include "{i}"\n' for i in includes), encoding="utf-8")
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = check_layers.main(src)
        return status, out.getvalue().splitlines()


class CheckLayers(unittest.TestCase):
    def test_includes_that_run_downwards_pass(self):
        status, lines = check({
            "capture/sampler.cpp": ["capture/sampler.h", "ports/port_source.h", "files/atomic_file.h", "core/clock.h"],
            "app/capture_command.cpp": ["capture/stream_capture.h", "ports/source_selection.h"],
            "app/main.cpp": ["shell/run_analyzer.h", "pc/machine.h", "app/command_line.h"],
            "recording/capture_export.cpp": ["analyzer/analyzer.h", "capture/output_format.h"],
        })
        self.assertEqual((status, lines), (0, []))

    def test_the_capture_layer_includes_nothing_of_the_emulated_pc(self):
        for above in ("pc/machine.h", "dos/dos_files.h", "analyzer/analyzer.h", "host/host.h", "acquisition/capture_samples.h"):
            with self.subTest(above):
                status, lines = check({"capture/stream_capture.cpp": [above]})
                self.assertEqual(status, 1)
                self.assertEqual(lines, [f"capture/stream_capture.cpp: includes {above}, which is not below capture/"])

    def test_the_command_line_stands_on_the_capture_layer_alone(self):
        for above in ("pc/machine.h", "analyzer/analyzer.h", "shell/run_analyzer.h", "recording/capture_export.h", "host/host.h"):
            with self.subTest(above):
                status, lines = check({"app/command_line.cpp": [above], "app/main.cpp": [above]})
                self.assertEqual(status, 1)
                self.assertEqual(lines, [f"app/command_line.cpp: includes {above}; the command line stands on capture/ and below"])

    def test_a_circle_of_files_is_named(self):
        status, lines = check({"core/a.h": ["core/b.h"], "core/b.cpp": ["core/a.h"]})
        self.assertEqual(status, 1)
        self.assertEqual(lines, ["circle of files: core/a -> core/b -> core/a"])


if __name__ == "__main__":
    unittest.main()
