"""Where a dump's sample 0 lies in the fake port's trace, for bench/placement.py: the read after
the warm-up read that follows the claim (`--capture` without a trigger), or the reads of the
window's capture (F12)."""
from misfit import Misfit

WINDOW_SAMPLES = 64896
WINDOW_RUN_SPACING_NS = 50_000_000


# The sampler reads the port once (each register of the capture) before the first sample of a
# capture and drops that reading: it warms the way to the port. Alignments skip that many reads of
# each register.
WARM_UP_READS = 1


def capture_start(trace):
    """The capture's first sample: the reads after the warm-up reading that follows the claim."""
    if not trace.claims:
        raise Misfit("the trace holds no claim of the port")
    if trace.claims[0] >= len(trace.times):
        raise Misfit("the trace holds no read after the claim")
    return trace.claims[0], WARM_UP_READS


def window_starts(trace, reads_needed):
    """For every run of reads not more than 50 ms apart that is long enough, the first read of its
    tightest `reads_needed` reads (the shortest span: a read of the live readout just before or
    just after the capture is left out), the longest run first and of equal ones the later first."""
    times = trace.times
    runs = []
    begin = 0
    for end in range(1, len(times) + 1):
        if end == len(times) or times[end] - times[end - 1] > WINDOW_RUN_SPACING_NS:
            if end - begin >= reads_needed:
                tightest = min(range(begin, end - reads_needed + 1),
                               key=lambda i: (times[i + reads_needed - 1] - times[i], -i))
                runs.append((end - begin, end, tightest))
            begin = end
    runs.sort(key=lambda run: (-run[0], -run[1]))
    return [(tightest, 0) for _, _, tightest in runs]
