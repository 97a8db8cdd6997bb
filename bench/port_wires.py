"""The parallel port's lines as lptanalyzer's dumps name them, for bench/placement.py."""

# The port's lines as a dump may name them: the register (d data, s status, c control), the bit,
# and whether the dump's level is the register bit inverted (a pin level where the hardware
# inverts between pin and register). Today's dumps carry status bits 4..7 as read; dumps of pin
# levels use the IEEE 1284 names ("select" is both: Select is not inverted).
WIRES = {
    "select": ("s", 4, False),
    "paper_end": ("s", 5, False),
    "ack": ("s", 6, False),
    "busy_raw": ("s", 7, False),
    "nerror": ("s", 3, False),
    "perror": ("s", 5, False),
    "nack": ("s", 6, False),
    "busy": ("s", 7, True),
    "nstrobe": ("c", 0, True),
    "nautofd": ("c", 1, True),
    "ninit": ("c", 2, False),
    "nselectin": ("c", 3, True),
}
WIRES.update({f"d{bit}": ("d", bit, False) for bit in range(8)})
