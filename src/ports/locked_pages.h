#pragma once
// Best effort for the hardware sources: the pages stay locked in memory, so that no page fault cuts
// a hole into the sample train. Never a failure: without the rights the capture runs as it is.
//
// No real-time scheduling: the kernel lets real-time tasks run 0.95 s of every second and then
// stops them for the rest (sched_rt_runtime_us). Back-to-back captures ("  EICH.", a long
// command-line capture) ran into that stop every second, a hole of 50 ms in the middle of a
// block, which measured the calibration up to 3.6 % long at 20 us a read. Ordinary scheduling
// on a quiet machine leaves far smaller holes, and the clock readings around every block show them.

// Locks the pages the process holds now (the capture memory among them). Call once.
void LockCurrentPagesBestEffort();
